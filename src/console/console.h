// ConsoleWindow: the administrator's workplace once signed in. The player list and its search on
// the left, the chosen character's details, the item mail panel, the item-code catalogue and the
// cera panel; the title label across the top is filled in and animated at start-up.
#pragma once
#include "ui/runtime.h"

namespace console {

// This window, and the names of its controls: only this window gives a control by one of them.
using Window = ui::WindowOf<ui::WindowId::Console>;
template <class C>
using ControlName = ui::ControlName<ui::WindowId::Console, C>;

// ---- its controls, on the window itself
inline constexpr ControlName<ui::Frame> kFrame{"窗口EX1"};  // draws no title
// "VarnokGM管理员工具-当前管理员为" and the administrator's name; grows into view at start-up.
inline constexpr ControlName<ui::Label> kTitle{"标签EX22"};
inline constexpr ControlName<ui::Button> kMinimiseButton{"按钮_最小化"};  // round, green
inline constexpr ControlName<ui::Button> kCloseButton{"按钮_关闭"};  // round, red: ends the run
inline constexpr ControlName<ui::Label> kOnlineCountCaption{"标签EX19"};  // "当前服务器在线人数："
// How many rows the online list holds.
inline constexpr ControlName<ui::Label> kOnlineCount{"标签EX_当前在线人数"};
inline constexpr ControlName<ui::Button> kViewOnlineButton{"按钮EX_查找ID1"};  // "查看在线人员"
inline constexpr ControlName<ui::Label> kLoginStateCaption{"标签EX6"};         // "账号状态："
inline constexpr ControlName<ui::Button> kClearMailButton{"按钮EX_清空个人邮件"};
// Two timers the layout keeps; nothing runs on them.
inline constexpr ControlName<ui::Timer> kTimer1{"时钟1"};
inline constexpr ControlName<ui::Timer> kTimer2{"时钟2"};

// ---- the player list and its search
inline constexpr ControlName<ui::GroupBox> kPlayerGroup{"分组框EX1"};  // "账号信息"
// A character name or an account name to search for.
inline constexpr ControlName<ui::EditBox> kSearchBox{"编辑框EX_用户名"};
inline constexpr ControlName<ui::Button> kFindPlayerButton{"按钮EX_查找ID"};  // "查询"
// Character name, account name, character number, level; each row carries the character number.
inline constexpr ControlName<ui::ListBox> kPlayerList{"超级列表框EX_角色列表"};

// ---- the selected character's details: a caption and a value each
inline constexpr ControlName<ui::GroupBox> kDetailsGroup{"分组框EX2"};  // "角色详情"
inline constexpr ControlName<ui::Label> kUidCaption{"标签EX3"};
inline constexpr ControlName<ui::Label> kUid{"标签EX_UID"};  // the account number (m_id)
inline constexpr ControlName<ui::Label> kQqCaption{"标签EX2"};
inline constexpr ControlName<ui::Label> kQq{"标签EX_账号"};  // the account's QQ number
inline constexpr ControlName<ui::Label> kCeraCaption{"标签EX4"};
inline constexpr ControlName<ui::Label> kCera{"标签EX_D币"};  // the account's cera balance
inline constexpr ControlName<ui::Label> kGoldCaption{"标签EX5"};
inline constexpr ControlName<ui::Label> kGold{"标签EX_金币"};  // the character's gold
inline constexpr ControlName<ui::Label> kJobCaption{"标签EX17"};
inline constexpr ControlName<ui::Label> kJob{"标签EX_当前职业"};  // the job's name
// The account's login state: "在线", "离线" or unknown (empty).
inline constexpr ControlName<ui::Label> kLoginState{"标签EX_账户状态"};

// ---- the item mail: a caption and a box each
inline constexpr ControlName<ui::GroupBox> kMailGroup{"分组框EX6"};  // "发送邮件"
inline constexpr ControlName<ui::Label> kMailTitleCaption{"标签EX29"};
inline constexpr ControlName<ui::EditBox> kMailTitleBox{"邮件标题"};
inline constexpr ControlName<ui::Label> kMailTextCaption{"标签EX28"};
inline constexpr ControlName<ui::EditBox> kMailTextBox{"邮件内容"};  // several lines
inline constexpr ControlName<ui::Label> kItemCodeCaption{"标签EX7"};
// Filled from the catalogue; typed only with the attribute right.
inline constexpr ControlName<ui::EditBox> kItemCodeBox{"编辑框EX_代码"};
inline constexpr ControlName<ui::Label> kQuantityCaption{"标签EX8"};
inline constexpr ControlName<ui::EditBox> kQuantityBox{"编辑框EX_数量"};
inline constexpr ControlName<ui::Label> kStrengtheningCaption{"标签EX10"};
inline constexpr ControlName<ui::EditBox> kStrengtheningBox{"编辑框EX_强化等级"};
inline constexpr ControlName<ui::Label> kMailGoldCaption{"标签EX9"};
inline constexpr ControlName<ui::EditBox> kMailGoldBox{"编辑框EX_游戏金币"};  // gold sent with it
inline constexpr ControlName<ui::Label> kForgingCaption{"标签EX11"};
inline constexpr ControlName<ui::EditBox> kForgingBox{"编辑框EX_锻造等级"};
// The red-letter switch, its caption, the attribute it raises and by how much.
inline constexpr ControlName<ui::CheckBox> kRedLetterSwitch{"选择框EX_红字选择框"};
inline constexpr ControlName<ui::Label> kRedLetterCaption{"标签EX12"};
inline constexpr ControlName<ui::ComboBox> kRedLetterAttribute{"组合框EX_红字选择"};
inline constexpr ControlName<ui::EditBox> kBonusBox{"编辑框EX_附加值"};
inline constexpr ControlName<ui::Button> kSendMailButton{"按钮EX_个人邮件发送"};

// ---- the item-code catalogue
inline constexpr ControlName<ui::GroupBox> kCatalogueGroup{"分组框EX8"};        // "物品代码"
inline constexpr ControlName<ui::ListBox> kCatalogue{"超级列表框EX_代码"};      // code, item name
inline constexpr ControlName<ui::EditBox> kItemSearchBox{"编辑框EX_代码查找"};  // part of a name
inline constexpr ControlName<ui::Button> kFindItemButton{"按钮EX_查找代码"};    // "查找"

// ---- the cera panel
inline constexpr ControlName<ui::GroupBox> kCeraGroup{"分组框EX4"};  // "点券充值"
inline constexpr ControlName<ui::EditBox> kCeraAmountBox{"编辑框EX_充值D币"};
inline constexpr ControlName<ui::Button> kRechargeCeraButton{"按钮EX_充值D币"};
inline constexpr ControlName<ui::Button> kClearCeraButton{"按钮EX_清空D币"};

// ---- software information
inline constexpr ControlName<ui::GroupBox> kAboutGroup{"分组框EX11"};  // "软件信息"
inline constexpr ControlName<ui::Label> kAbout{"标签EX_软件信息"};     // the author's contact

extern const ui::WindowSpec kLayout;

inline Window& window() { return ui::existing<ui::WindowId::Console>(); }

}  // namespace console

// ---- its handlers
// console.cpp: rights, the machine binding, the lists' columns, the title animation, then both
// lists are loaded.
void on_console_window_created();
void title_animation_thread();       // runs animate_title_bar on a thread of its own
void animate_title_bar();            // kTitle shown, then 150 steps of 2 pixels wider
void on_console_close_clicked();     // kCloseButton
void on_console_minimise_clicked();  // kMinimiseButton
// players.cpp
void load_online_players();     // kPlayerList and kOnlineCount from who is online
void on_view_online_clicked();  // kViewOnlineButton
void on_find_player_clicked();  // kFindPlayerButton: kPlayerList from kSearchBox
// details.cpp
void on_character_selected();  // kPlayerList: the character's details
// catalogue.cpp
void load_item_codes();        // kCatalogue, row by row with the console usable
void on_item_code_selected();  // kCatalogue: the code into the mail panel
void on_find_item_clicked();   // kFindItemButton: the next item whose name holds kItemSearchBox
// mail.cpp
void on_red_letter_toggled();  // kRedLetterSwitch
void on_send_mail_clicked();   // kSendMailButton
void on_clear_mail_clicked();  // kClearMailButton
// cera.cpp
void on_recharge_cera_clicked();  // kRechargeCeraButton
void on_clear_cera_clicked();     // kClearCeraButton
