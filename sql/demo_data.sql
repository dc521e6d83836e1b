-- Demo data for the console: accounts, online states, characters of every job and growth type,
-- gold, cera, an item catalogue, two administrator applications and a few mails. Deterministic;
-- loading it again replaces the rows it made. The administrator who signs in is added separately.
--
-- Texts are bytes: GBK for account names, administrator names and item names, UTF-8 for character
-- names and mail texts, written as hex literals so that no client conversion touches them.

USE gm;

-- ---- accounts: 400, every tenth with a GBK name ----
TRUNCATE TABLE d_taiwan.accounts;
INSERT INTO d_taiwan.accounts (UID, accountname, password, qq)
SELECT seq,
       CASE WHEN seq % 10 = 0
            THEN CONCAT(ELT(1 + (seq DIV 10) % 4,
                            X'CDE6BCD2',              -- 玩家
                            X'D5BDCABF',              -- 战士
                            X'B7A8CAA6',              -- 法师
                            X'D55CCAB5CDE6BCD2'),     -- 誠实玩家 (a 0x5C second byte)
                        seq)
            ELSE CONCAT('player', LPAD(seq, 3, '0')) END,
       '',
       CAST(10000000 + (seq * 7919) % 89999999 AS CHAR)
FROM seq_1_to_400 ORDER BY seq;

-- ---- online state: every third account is online (399 is online without a character) ----
TRUNCATE TABLE taiwan_login.login_account_3;
INSERT INTO taiwan_login.login_account_3 (m_id, login_status, login_time)
SELECT seq, IF(seq % 3 = 0, 1, 0), '2024-1-1 20:0:0' + INTERVAL seq MINUTE
FROM seq_1_to_400 ORDER BY seq;

-- ---- characters: 1 to 3 per account for accounts 1..398 ----
-- n = 3 * account + k runs over every residue of 50, so job n % 10 meets every growth type.
TRUNCATE TABLE taiwan_cain.charac_info;
INSERT INTO taiwan_cain.charac_info (m_id, charac_name, lev, job, grow_type, delete_flag, create_time)
SELECT a.seq,
       CASE WHEN (3 * a.seq + k.seq) % 4 = 0
            THEN CONCAT(ELT(1 + (3 * a.seq + k.seq) % 6, 'Knight', 'Gunner', 'Mage', 'Priest',
                            'Thief', 'Fighter'), 3 * a.seq + k.seq)
            ELSE CONCAT(
              ELT(1 + (3 * a.seq + k.seq) % 12,   -- 李王张刘陈杨赵黄周吴徐孙
                  X'E69D8E', X'E78E8B', X'E5BCA0', X'E58898', X'E99988', X'E69DA8',
                  X'E8B5B5', X'E9BB84', X'E591A8', X'E590B4', X'E5BE90', X'E5AD99'),
              ELT(1 + ((3 * a.seq + k.seq) DIV 12) % 10,  -- 剑影风云龙雪月天星火
                  X'E58991', X'E5BDB1', X'E9A38E', X'E4BA91', X'E9BE99', X'E99BAA',
                  X'E69C88', X'E5A4A9', X'E6989F', X'E781AB'),
              ELT(1 + ((3 * a.seq + k.seq) DIV 7) % 10,
                  X'E58991', X'E5BDB1', X'E9A38E', X'E4BA91', X'E9BE99', X'E99BAA',
                  X'E69C88', X'E5A4A9', X'E6989F', X'E781AB')) END,
       1 + ((3 * a.seq + k.seq) * 37) % 70,
       (3 * a.seq + k.seq) % 10,
       ELT(1 + ((3 * a.seq + k.seq) DIV 10) % 5, 0, 17, 18, 19, 20),
       CASE WHEN (3 * a.seq + k.seq) % 17 = 0 THEN 1
            WHEN (3 * a.seq + k.seq) % 53 = 0 THEN NULL
            ELSE 0 END,
       '2023-6-1 12:0:0' + INTERVAL (3 * a.seq + k.seq) HOUR
FROM seq_1_to_398 a JOIN seq_1_to_3 k ON k.seq <= 1 + a.seq % 3
ORDER BY a.seq, k.seq;

-- ---- gold per character ----
TRUNCATE TABLE taiwan_cain_2nd.inventory;
INSERT INTO taiwan_cain_2nd.inventory (charac_no, money)
SELECT charac_no, (charac_no * 7919) % 5000000 FROM taiwan_cain.charac_info ORDER BY charac_no;

-- ---- cera: every account but each seventh ----
TRUNCATE TABLE taiwan_billing.cash_cera;
INSERT INTO taiwan_billing.cash_cera (account, cera, mod_tran, mod_date, reg_date)
SELECT seq, (seq * 1303) % 200000, 0, '2024-1-1 0:0:0', '2023-6-1 0:0:0'
FROM seq_1_to_400 WHERE seq % 7 <> 0 ORDER BY seq;

-- ---- item catalogue: 30,000 codes with GBK names, as large as a real one; a few not offered
-- (0) or unset (NULL). Names: grade, prefix and kind, then " +n" once the 1,152 of those repeat.
TRUNCATE TABLE gm.daima_biao;
INSERT INTO gm.daima_biao (daima, daima_name, kyong)
SELECT 20000 + seq * 3,
       CONCAT(
         ELT(1 + (seq DIV 192) % 6,  -- 普通 高级 稀有 神器 传说 史诗
             X'C6D5CDA8', X'B8DFBCB6', X'CFA1D3D0', X'C9F1C6F7', X'B4ABCBB5', X'CAB7CAAB'),
         ELT(1 + seq % 12,  -- 炽天使 无影 圣者 暗黑 远古 龙王 神圣 毁灭 光明 冰霜 烈焰 真誠
             X'B3E3CCECCAB9', X'CEDED3B0', X'CAA5D5DF', X'B0B5BADA', X'D4B6B9C5', X'C1FACDF5',
             X'C9F1CAA5', X'BBD9C3F0', X'B9E2C3F7', X'B1F9CBAA', X'C1D2D1E6', X'D5E6D55C'),
         ELT(1 + (seq DIV 12) % 16,  -- 之剑 巨剑 短剑 太刀 钝器 长袍 护腿 头肩 腰带 之鞋 戒指 项链 手镯 左槽 宠物 药剂
             X'D6AEBDA3', X'BEDEBDA3', X'B6CCBDA3', X'CCABB5B6', X'B6DBC6F7', X'B3A4C5DB',
             X'BBA4CDC8', X'CDB7BCE7', X'D1FCB4F8', X'D6AED0AC', X'BDE4D6B8', X'CFEEC1B4',
             X'CAD6EFED', X'D7F3B2DB', X'B3E8CEEF', X'D2A9BCC1'),
         IF(seq < 1152, '', CONCAT(' +', seq DIV 1152))),
       CASE WHEN seq % 25 = 0 THEN 0 WHEN seq % 40 = 0 THEN NULL ELSE 1 END
FROM seq_1_to_30000 ORDER BY seq;

-- ---- administrator applications: one waiting for approval, one disabled (clear passwords) ----
DELETE FROM gm.gmtool WHERE zhangh IN ('apply01', 'stop01');
INSERT INTO gm.gmtool (zhangh, mima, name, ID, qq, sjh, mac, ip, yxdl, shuxing, jinbi, Ddian, macyanz)
VALUES ('apply01', 'apply01pass', X'C9EAC7EBC8CB', '110101199001011234', '12345678', '13800000001',
        '00-11-22-33-44-55', '127.0.0.1', '0', '0', '0', '0', '1'),   -- 申请人
       ('stop01', 'stop01pass', X'CDA3D3C3C8CB', '110101199002022345', '23456789', '13800000002',
        '00-11-22-33-44-66', '127.0.0.1', '2', '1', '1', '1', '0');   -- 停用人

-- ---- mails already delivered: a few to offline characters, and two or three each to the first
-- characters of the first twelve online accounts (the rows the console lists first), so that a
-- new user has mail to clear; some of them marked deleted already ----
TRUNCATE TABLE taiwan_cain_2nd.postal;
TRUNCATE TABLE taiwan_cain_2nd.letter;
INSERT INTO taiwan_cain_2nd.postal (occ_time, send_charac_name, receive_charac_no, amplify_option,
  amplify_value, seperate_upgrade, seal_flag, item_id, add_info, upgrade, gold, letter_id, delete_flag)
SELECT '2024-1-2 9:0:0' + INTERVAL seq HOUR,
       X'E7B3BBE7BB9F',                                  -- 系统
       seq, 0, 0, 0, 0, 20000 + seq * 3, 1, 0, 1000 * seq, seq, IF(seq = 5, 1, 0)
FROM seq_1_to_5 ORDER BY seq;
INSERT INTO taiwan_cain_2nd.postal (occ_time, send_charac_name, receive_charac_no, amplify_option,
  amplify_value, seperate_upgrade, seal_flag, item_id, add_info, upgrade, gold, letter_id, delete_flag)
SELECT '2024-2-1 10:0:0' + INTERVAL (5 * c.m_id + k.seq) MINUTE,
       X'E7B3BBE7BB9F',                                  -- 系统
       c.charac_no, IF(k.seq = 2, 3, 0), IF(k.seq = 2, 25, 0), 0, 0,
       20000 + (c.m_id * 7 + k.seq) * 3, k.seq, 0, 500 * k.seq,
       5 + ROW_NUMBER() OVER (ORDER BY c.m_id, k.seq), IF(k.seq = 3, 1, 0)
FROM (SELECT m_id, MIN(charac_no) AS charac_no FROM taiwan_cain.charac_info
      WHERE delete_flag <> 1
        AND m_id IN (SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1)
      GROUP BY m_id ORDER BY m_id LIMIT 12) c
JOIN seq_1_to_3 k ON k.seq <= 2 + c.m_id % 2
ORDER BY c.m_id, k.seq;
INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, send_charac_name, letter_text, reg_date, stat)
SELECT letter_id, receive_charac_no,
       X'E7AEA1E79086E59198',                            -- 管理员
       IF(letter_id % 2 = 1, X'E6ACA2E8BF8EE69DA5E588B0E998BFE68B89E5BEB7',   -- 欢迎来到阿拉德
                             X'E696B0E6898BE7A4BCE58C85'),                    -- 新手礼包
       occ_time, 1
FROM taiwan_cain_2nd.postal ORDER BY letter_id;
