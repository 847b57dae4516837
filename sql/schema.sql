-- Postvault message database: one index row and one file row per stored message, and the
-- view the stored-message list reads. Create the database with character set UTF8 and a
-- page size of 8192 or more (the key of a 256-character UTF-8 text needs it; the program
-- uses 16384, which halves the page writes of large message files), e.g.
--   postvault-cli init-db /path/Postvault.fdb
-- Statements end with ";" on their own line ends. Procedural blocks (triggers) are written
-- between "SET TERM ^ ;" and "SET TERM ; ^", as isql reads them.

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

-- search index: begin
-- The body search index. Only proposes candidates: the search still runs the exact LIKE on
-- them, so the index never changes a result. A database created by this program gets these
-- objects at creation; an existing one only on the user's explicit request. Every writer,
-- also another program or an older copy of this one, goes through the trigger, which notes
-- the key of each changed message in PV_SEARCH_LOG; the search brings the index up to date
-- from that log before it uses it, and uses the plain scan while the log is not empty.
CREATE TABLE PV_SEARCH_STATE (
    ID               BIGINT NOT NULL,
    FORMAT_VERSION   BIGINT NOT NULL,
    GENERATION       BIGINT NOT NULL,
    CONSTRAINT PK_PV_SEARCH_STATE PRIMARY KEY (ID)
);

CREATE TABLE PV_SEARCH_LOG (
    SEQ              BIGINT NOT NULL,
    Message_ID       VARCHAR(256) NOT NULL,
    Message_Date     TIMESTAMP NOT NULL,
    CONSTRAINT PK_PV_SEARCH_LOG PRIMARY KEY (SEQ)
);

-- One row per indexed message; a document number is never used twice.
CREATE TABLE PV_SEARCH_DOC (
    DOC_NO           BIGINT NOT NULL,
    Message_ID       VARCHAR(256) NOT NULL,
    Message_Date     TIMESTAMP NOT NULL,
    CONSTRAINT PK_PV_SEARCH_DOC PRIMARY KEY (DOC_NO)
);

CREATE INDEX IX_PV_SEARCH_DOC_KEY ON PV_SEARCH_DOC (Message_ID, Message_Date);

-- The postings are kept in segments (one per catch-up, merged as they grow); each segment
-- spreads its n-grams over 4096 buckets, one row per non-empty bucket.
CREATE TABLE PV_SEARCH_SEGMENT (
    SEG_ID           BIGINT NOT NULL,
    FIRST_DOC        BIGINT NOT NULL,
    LAST_DOC         BIGINT NOT NULL,
    DOC_COUNT        BIGINT NOT NULL,
    CONSTRAINT PK_PV_SEARCH_SEGMENT PRIMARY KEY (SEG_ID)
);

CREATE TABLE PV_SEARCH_POSTING (
    BUCKET           BIGINT NOT NULL,
    SEG_ID           BIGINT NOT NULL,
    GRAMS            BLOB SUB_TYPE BINARY,
    CONSTRAINT PK_PV_SEARCH_POSTING PRIMARY KEY (BUCKET, SEG_ID)
);

-- The candidates of the last search on this connection, which the list reads its rows from.
CREATE GLOBAL TEMPORARY TABLE PV_SEARCH_HIT (
    HIT_ID           VARCHAR(256) NOT NULL,
    HIT_DATE         TIMESTAMP NOT NULL,
    CONSTRAINT PK_PV_SEARCH_HIT PRIMARY KEY (HIT_ID, HIT_DATE)
) ON COMMIT PRESERVE ROWS;

CREATE SEQUENCE PV_SEARCH_LOG_SEQ;

CREATE SEQUENCE PV_SEARCH_DOC_SEQ;

CREATE SEQUENCE PV_SEARCH_SEG_SEQ;

INSERT INTO PV_SEARCH_STATE (ID, FORMAT_VERSION, GENERATION) VALUES (1, 1, 0);

SET TERM ^ ;
CREATE TRIGGER PV_SEARCH_CAPTURE FOR Message_IdxTbl
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (NOT INSERTING) THEN
    INSERT INTO PV_SEARCH_LOG (SEQ, Message_ID, Message_Date)
    VALUES (NEXT VALUE FOR PV_SEARCH_LOG_SEQ, OLD.Message_ID, OLD.Message_Date);
  IF (INSERTING OR (UPDATING AND (NEW.Message_ID IS DISTINCT FROM OLD.Message_ID OR
                                  NEW.Message_Date IS DISTINCT FROM OLD.Message_Date))) THEN
    INSERT INTO PV_SEARCH_LOG (SEQ, Message_ID, Message_Date)
    VALUES (NEXT VALUE FOR PV_SEARCH_LOG_SEQ, NEW.Message_ID, NEW.Message_Date);
END^
SET TERM ; ^
-- search index: end
