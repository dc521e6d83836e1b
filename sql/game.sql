-- The game server's tables that the console reads and writes, with the columns it uses and a few
-- that such a server keeps beside them. Names, mail titles and letter texts are UTF-8 bytes, account
-- names GBK bytes; all are stored in latin1 columns with a binary collation so the bytes stay exact.
-- Idempotent: creates only what is missing. To start over, drop the schemas and load this again.

CREATE DATABASE IF NOT EXISTS d_taiwan DEFAULT CHARACTER SET latin1 COLLATE latin1_bin;
CREATE DATABASE IF NOT EXISTS taiwan_login DEFAULT CHARACTER SET latin1 COLLATE latin1_bin;
CREATE DATABASE IF NOT EXISTS taiwan_cain DEFAULT CHARACTER SET latin1 COLLATE latin1_bin;
CREATE DATABASE IF NOT EXISTS taiwan_cain_2nd DEFAULT CHARACTER SET latin1 COLLATE latin1_bin;
CREATE DATABASE IF NOT EXISTS taiwan_billing DEFAULT CHARACTER SET latin1 COLLATE latin1_bin;

-- Accounts: UID is the account number (m_id elsewhere, account in billing).
CREATE TABLE IF NOT EXISTS d_taiwan.accounts (
  UID INT UNSIGNED NOT NULL AUTO_INCREMENT,
  accountname VARCHAR(30) NOT NULL DEFAULT '',
  password VARCHAR(64) NOT NULL DEFAULT '',
  qq VARCHAR(20) NOT NULL DEFAULT '',
  PRIMARY KEY (UID),
  KEY k_accountname (accountname)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Online state per account: login_status 1 = online.
CREATE TABLE IF NOT EXISTS taiwan_login.login_account_3 (
  m_id INT UNSIGNED NOT NULL,
  login_status INT NOT NULL DEFAULT 0,
  login_time DATETIME NULL,
  PRIMARY KEY (m_id),
  KEY k_login_status (login_status)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Characters. delete_flag 1 = deleted.
CREATE TABLE IF NOT EXISTS taiwan_cain.charac_info (
  charac_no INT UNSIGNED NOT NULL AUTO_INCREMENT,
  m_id INT UNSIGNED NOT NULL DEFAULT 0,
  charac_name VARCHAR(60) NOT NULL DEFAULT '',   -- UTF-8 bytes
  lev INT NOT NULL DEFAULT 1,
  job INT NOT NULL DEFAULT 0,
  grow_type INT NOT NULL DEFAULT 0,
  delete_flag INT NULL DEFAULT 0,
  create_time DATETIME NULL,
  PRIMARY KEY (charac_no),
  KEY k_m_id (m_id),
  KEY k_charac_name (charac_name)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS taiwan_cain_2nd.inventory (
  charac_no INT UNSIGNED NOT NULL,
  money INT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (charac_no)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- One row per mail item; the letter of the mail shares its letter_id.
CREATE TABLE IF NOT EXISTS taiwan_cain_2nd.postal (
  postal_id INT UNSIGNED NOT NULL AUTO_INCREMENT,
  occ_time DATETIME NOT NULL,
  send_charac_no INT UNSIGNED NOT NULL DEFAULT 0,
  send_charac_name VARCHAR(128) NOT NULL DEFAULT '',  -- UTF-8 bytes
  receive_charac_no INT UNSIGNED NOT NULL,
  amplify_option INT NOT NULL DEFAULT 0,
  amplify_value INT NOT NULL DEFAULT 0,
  seperate_upgrade INT NOT NULL DEFAULT 0,
  seal_flag INT NOT NULL DEFAULT 0,
  item_id INT UNSIGNED NOT NULL DEFAULT 0,
  add_info INT NOT NULL DEFAULT 0,
  upgrade INT NOT NULL DEFAULT 0,
  gold INT UNSIGNED NOT NULL DEFAULT 0,
  letter_id INT UNSIGNED NOT NULL DEFAULT 0,
  delete_flag INT NOT NULL DEFAULT 0,
  PRIMARY KEY (postal_id),
  KEY k_receive (receive_charac_no),
  KEY k_letter_id (letter_id)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS taiwan_cain_2nd.letter (
  letter_id INT UNSIGNED NOT NULL,
  charac_no INT UNSIGNED NOT NULL,
  send_charac_name VARCHAR(128) NOT NULL DEFAULT '',  -- UTF-8 bytes
  letter_text TEXT NULL,                              -- UTF-8 bytes
  reg_date DATETIME NOT NULL,
  stat INT NOT NULL DEFAULT 0,
  KEY k_letter_id (letter_id),
  KEY k_charac_no (charac_no)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Cera balance per account.
CREATE TABLE IF NOT EXISTS taiwan_billing.cash_cera (
  account INT UNSIGNED NOT NULL,
  cera INT NOT NULL DEFAULT 0,
  mod_tran INT NOT NULL DEFAULT 0,
  mod_date DATETIME NULL,
  reg_date DATETIME NULL,
  PRIMARY KEY (account)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
