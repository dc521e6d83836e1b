// What the console says and keeps when the database fails: the texts for failures that have no
// text of their own, and the log that keeps every cause (the time, the handler, the server's error
// and what failed; never a value a statement carried, a password or a hash).
#pragma once
#include <string>
#include <string_view>

namespace app {

// Under "提示：": a lookup or list the server refused, or a connection that is gone. A failure is
// never shown as an empty result.
inline constexpr const char* kReadFailedText = "数据库读取失败，请稍后重试！";
// Under "登录失败：": the sign-in's connection cannot reach the server at all (a refused account
// keeps "您的账号或密码错误，请核对后重试！").
inline constexpr const char* kUnreachableText = "无法连接数据库服务器，请稍后重试！";

// One line in the log: the local time, the handler now running, then |text|.
void log_line(std::string_view text);
// Every failure of every database session goes to the log from now on.
void install_failure_log();

}  // namespace app
