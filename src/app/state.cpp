/*
 * Defines the run-wide state that state.h declares. init_globals makes PromptMessage, and
 * database() hands out db_connection after trying to reopen a dropped one. release_globals empties
 * every shared text at exit and leaves the connection to the end of the process.
 */
#include "app/state.h"

std::unique_ptr<app::PromptMessageRecord> PromptMessage;
app::MachineIdentityRecord MachineIdentity;
app::AdminSessionRecord AdminSession;
std::unique_ptr<db::Session> db_connection;
int effect_seed = 0;
std::string next_letter_id;
std::string stamp_text;

db::Session* database() {
  if (!db_connection) return nullptr;
  db_connection->reopen_if_dropped();
  return db_connection.get();
}

void init_globals() { PromptMessage = std::make_unique<app::PromptMessageRecord>(); }

namespace {
// Swapping with a fresh string gives back the buffer, which clear() would keep.
void release(std::string& text) { std::string().swap(text); }
}  // namespace

// Runs once at every exit, in the order the texts were made; the connection ends with the process.
void release_globals() {
  release(MachineIdentity.public_ip);
  release(MachineIdentity.mac);
  if (PromptMessage) {
    release(PromptMessage->title);
    release(PromptMessage->text);
    PromptMessage.reset();
  }
  for (std::string* text :
       {&AdminSession.name, &AdminSession.shuxing, &AdminSession.jinbi, &AdminSession.Ddian,
        &AdminSession.macyanz, &AdminSession.mac, &AdminSession.ip})
    release(*text);
  release(stamp_text);
  release(next_letter_id);
}
