// The state the windows' handlers share for the whole run. GUI thread only; texts are GBK.
#pragma once
#include <memory>
#include <string>

#include "db/session.h"

namespace app {

struct PromptMessageRecord {
  std::string title;
  std::string text;
};

struct MachineIdentityRecord {
  std::string public_ip;
  std::string mac;
};

struct AdminSessionRecord {
  std::string name, shuxing, jinbi, Ddian, macyanz, mac, ip;
};

}  // namespace app

// Created by init_globals before any window exists; released by release_globals at exit.
extern std::unique_ptr<app::PromptMessageRecord> PromptMessage;
extern app::MachineIdentityRecord MachineIdentity;
extern app::AdminSessionRecord AdminSession;
// The connection opened last; null stands for none. A replaced connection is closed.
extern std::unique_ptr<db::Session> db_connection;
// The connection for a handler about to run its statements: db_connection, opened again first
// (once per call) when the server has dropped it; nullptr when there is none. A connection that is
// still gone stays in place, and its statements fail as such.
db::Session* database();
extern int effect_seed;
extern std::string next_letter_id;
extern std::string stamp_text;

void init_globals();
void release_globals();
