// The prompt titles and texts that more than one place of the console shows, named once. Each is
// written here in UTF-8 and handed to the windows as GBK bytes.
#pragma once
#include <string>

#include "text/gbk.h"

namespace texts {

struct Text {
  const char* utf8;
  std::string gbk() const { return text::utf8_to_gbk(utf8); }
  operator std::string() const { return gbk(); }  // what show_prompt takes
};

// ---- titles
inline constexpr Text kNotice{"提示："};            // most prompts of the console
inline constexpr Text kFailed{"失败："};            // a cera change that did not happen
inline constexpr Text kSignInFailed{"登录失败："};  // the sign-in's own connection failed
inline constexpr Text kFormNotice{"提示"};          // every prompt of the registration form

// ---- texts
// Under kSignInFailed: the server refused the sign-in's database account (or its TLS).
inline constexpr Text kWrongAccount{"您的账号或密码错误，请核对后重试！"};
// Under kSignInFailed: the sign-in's connection cannot reach the server at all.
inline constexpr Text kUnreachable{"无法连接数据库服务器，请稍后重试！"};
// Under kNotice: a lookup or list the server refused, or a connection that is gone. A failure is
// never shown as an empty result.
inline constexpr Text kReadFailed{"数据库读取失败，请稍后重试！"};
// Under kNotice: a press that needs a character while no character (or another one) is selected.
inline constexpr Text kSelectCharacter{"请选择角色！"};
// Under kFailed: a cera change whose account has no balance row to read back.
inline constexpr Text kCeraUnread{"D币余额获取失败"};
// Under kNotice: a mail title or text that the game's UTF-8 cannot carry whole is not sent cut
// short.
inline constexpr Text kNotCarried{"邮件标题或内容含有无法发送的字符！"};
// Under kNotice: the answer to a write's COMMIT was lost and the server could not be asked whether
// it was done; repeating it unchecked might do it twice.
inline constexpr Text kOutcomeUnknown{"连接中断，无法确认操作是否完成，请先核实再重试！"};

}  // namespace texts
