-- The console's own schema: administrator accounts and applications, the item-code catalogue and
-- the audit rows. Texts are GBK bytes (the mail title and text of an audit row are UTF-8 bytes); the
-- columns are latin1 with a binary collation so that every byte is stored and compared as sent.
-- Idempotent: creates only what is missing. To start over, drop the schema and load this again.
-- Column names are case-insensitive to the server, so the row number cannot be called "id" beside ID.

CREATE DATABASE IF NOT EXISTS gm DEFAULT CHARACTER SET latin1 COLLATE latin1_bin;

-- One row per administrator account or pending application. The status and the rights are texts:
-- a right is granted by exactly "1", the status is read as a leading integer.
CREATE TABLE IF NOT EXISTS gm.gmtool (
  xuhao INT UNSIGNED NOT NULL AUTO_INCREMENT,  -- row number
  zhangh VARCHAR(32) NOT NULL,
  mima VARCHAR(255) NULL,            -- an Argon2id hash text (about 100 bytes) or a clear password
  name VARCHAR(32) NULL,
  ID VARCHAR(32) NULL,               -- identity card number: 18 bytes
  qq VARCHAR(20) NULL,
  sjh VARCHAR(20) NULL,              -- mobile number: 11 bytes
  mac VARCHAR(32) NULL,              -- 00-1A-2B-3C-4D-5E, or empty
  ip VARCHAR(64) NULL,
  yxdl VARCHAR(8) NULL DEFAULT '0',
  shuxing VARCHAR(8) NULL DEFAULT '0',
  jinbi VARCHAR(8) NULL DEFAULT '0',
  Ddian VARCHAR(8) NULL DEFAULT '0',
  macyanz VARCHAR(8) NULL DEFAULT '1',
  created TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (xuhao),
  UNIQUE KEY uk_zhangh (zhangh)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- The catalogue of item codes offered in the mail panel; filled by the server's owner.
CREATE TABLE IF NOT EXISTS gm.daima_biao (
  xuhao INT UNSIGNED NOT NULL AUTO_INCREMENT,  -- row number
  daima INT UNSIGNED NOT NULL,
  daima_name VARCHAR(64) NOT NULL DEFAULT '',
  kyong INT NULL DEFAULT 1,          -- 1: offered
  PRIMARY KEY (xuhao),
  KEY k_daima (daima)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Audit rows hold what the console sent, as texts, so that they record even a value the game's
-- tables refused; the time is the console's own time text (2019-5-9 8:3:7).
CREATE TABLE IF NOT EXISTS gm.charac (
  xuhao INT UNSIGNED NOT NULL AUTO_INCREMENT,  -- row number
  letter_id VARCHAR(20) NULL,
  gm_name VARCHAR(32) NULL,
  yj_zhangh VARCHAR(20) NULL,        -- the receiving character's number
  yj_name VARCHAR(255) NULL,         -- mail title, UTF-8
  yj_text TEXT NULL,                 -- mail text, UTF-8
  yj_jingbi VARCHAR(20) NULL,
  wp_daima VARCHAR(20) NULL,
  wp_shuliang VARCHAR(20) NULL,
  wp_duanzao VARCHAR(20) NULL,
  wp_hongzi VARCHAR(8) NULL,
  wp_qianghua VARCHAR(20) NULL,
  tiem VARCHAR(32) NULL,
  PRIMARY KEY (xuhao),
  KEY k_letter_id (letter_id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS gm.chongzhi (
  xuhao INT UNSIGNED NOT NULL AUTO_INCREMENT,  -- row number
  gm_name VARCHAR(32) NULL,
  wj_id VARCHAR(64) NULL,            -- the player's account name
  Ddian VARCHAR(32) NULL,            -- the amount as typed
  time VARCHAR(32) NULL,
  PRIMARY KEY (xuhao)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS gm.Ddianqingk (
  xuhao INT UNSIGNED NOT NULL AUTO_INCREMENT,  -- row number
  gm_name VARCHAR(32) NULL,
  wj_id VARCHAR(64) NULL,
  Ddian VARCHAR(32) NULL,            -- the balance shown before the clearing
  time VARCHAR(32) NULL,
  PRIMARY KEY (xuhao)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
