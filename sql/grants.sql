-- The rights of the console's two database accounts, and nothing more. Apply it as the server's
-- owner once the schemas exist (a table right needs its table), after putting the two accounts in
-- place of the markers, for example:
--
--   sed -e "s/@SIGNIN@/'gmtool'@'10.0.0.%'/g" -e "s/@REGISTER@/'game'@'10.0.0.%'/g" \
--     sql/grants.sql | mariadb -u root -p
--
-- Until both markers are replaced the file is not valid SQL, so it cannot grant to a wrong account.
-- Each account first loses every right it had, so the result is exactly what follows. MariaDB
-- keeps table and column rights when a table or a schema is dropped and created again.

-- The registration form (register_db_user): it files an application into gm.gmtool and can do
-- nothing else. It names only the application's own columns; the status (yxdl), the rights
-- (shuxing, jinbi, Ddian) and the machine binding (macyanz) take the table's defaults, so an
-- applicant cannot approve himself, grant himself a right or unbind his account, and no SELECT
-- means it cannot read an administrator's password hash.
REVOKE ALL PRIVILEGES, GRANT OPTION FROM @REGISTER@;
GRANT INSERT (zhangh, mima, name, ID, qq, sjh, mac, ip) ON gm.gmtool TO @REGISTER@;

-- The sign-in and the console (login_db_user): it reads the administrator's row and the game's
-- tables, writes mail and the audit rows, changes a balance and a mail's deletion flag, and never
-- changes an administrator's row or an audit row.
REVOKE ALL PRIVILEGES, GRANT OPTION FROM @SIGNIN@;
GRANT SELECT ON gm.gmtool TO @SIGNIN@;
GRANT SELECT ON gm.daima_biao TO @SIGNIN@;
GRANT INSERT ON gm.charac TO @SIGNIN@;
GRANT INSERT ON gm.chongzhi TO @SIGNIN@;
GRANT INSERT ON gm.Ddianqingk TO @SIGNIN@;
-- When the answer to a COMMIT is lost, the console counts the audit rows that only its write could
-- have made, matched on the values that write carried; it reads these columns and no others.
GRANT SELECT (letter_id, gm_name, yj_zhangh, yj_name, tiem) ON gm.charac TO @SIGNIN@;
GRANT SELECT (gm_name, wj_id, Ddian, time) ON gm.chongzhi TO @SIGNIN@;
GRANT SELECT (gm_name, wj_id, Ddian, time) ON gm.Ddianqingk TO @SIGNIN@;
GRANT SELECT ON taiwan_login.login_account_3 TO @SIGNIN@;
-- Of the game's accounts only the number, the name and the QQ number: never a player's password.
GRANT SELECT (UID, accountname, qq) ON d_taiwan.accounts TO @SIGNIN@;
GRANT SELECT ON taiwan_cain.charac_info TO @SIGNIN@;
GRANT SELECT ON taiwan_cain_2nd.inventory TO @SIGNIN@;
GRANT SELECT, INSERT, UPDATE (delete_flag) ON taiwan_cain_2nd.postal TO @SIGNIN@;
GRANT INSERT ON taiwan_cain_2nd.letter TO @SIGNIN@;
GRANT SELECT, UPDATE (cera) ON taiwan_billing.cash_cera TO @SIGNIN@;
