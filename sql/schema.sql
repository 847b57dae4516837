-- Postvault message database: one index row and one file row per stored message, and the
-- view the stored-message list reads. Create the database with character set UTF8 and a
-- page size of 8192 or more (the key of a 256-character UTF-8 text needs it; the program
-- uses 16384, which halves the page writes of large message files), e.g.
--   postvault-cli init-db /path/Postvault.fdb
-- Statements end with ";" on their own line ends; no procedural blocks.

CREATE TABLE Message_IdxTbl (
    Message_ID       VARCHAR(256) NOT NULL,
    Message_Date     TIMESTAMP NOT NULL,
    Account_Key      VARCHAR(256),
    Sender_Name      VARCHAR(64),
    Sender_Address   VARCHAR(256),
    Recieve_Name     VARCHAR(64),
    Recieve_Address  VARCHAR(256),
    Message_Subject  VARCHAR(256),
    Message_dtype    VARCHAR(1),
    Message_ftype    VARCHAR(1),
    MailBody         BLOB SUB_TYPE TEXT,
    CONSTRAINT PK_Message_IdxTbl PRIMARY KEY (Message_ID, Message_Date)
);

CREATE TABLE Message_DatTBL (
    Message_ID       VARCHAR(256) NOT NULL,
    Message_Date     TIMESTAMP NOT NULL,
    Message_FileName VARCHAR(256),
    Message_FileExt  VARCHAR(16),
    MailDat          BLOB SUB_TYPE BINARY,
    CONSTRAINT PK_Message_DatTBL PRIMARY KEY (Message_ID, Message_Date)
);

-- The list shows newest first: this index gives its first page without sorting the table.
CREATE DESCENDING INDEX IX_Message_IdxTbl_DateId ON Message_IdxTbl (Message_Date, Message_ID);

-- An index row without a file row is still listed (with an empty file name).
CREATE VIEW MAIL_VIEW (MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS,
                       RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME, MAILBODY)
AS SELECT i.Message_ID, i.Message_Date, i.Account_Key, i.Sender_Name, i.Sender_Address,
          i.Recieve_Name, i.Recieve_Address, i.Message_Subject, d.Message_FileName, i.MailBody
   FROM Message_IdxTbl i
   LEFT JOIN Message_DatTBL d
     ON d.Message_ID = i.Message_ID AND d.Message_Date = i.Message_Date;
