-- Every mail of the server waits here until a server's mail worker has handed it to the mail
-- server, so that nothing is lost on a restart and no page waits for the mail server. Status is
-- 'queued' (due at NextAttemptAt), 'sending' (claimed by the worker ClaimedBy at ClaimedAt),
-- 'sent' (at SentAt) or 'failed' (given up after the last attempt). Attempts counts the tries
-- so far and LastError holds the reason of the last failed one. The recipients of BlindRecipients
-- do not see each other; ReadReceipt asks for a read receipt to the sender.
CREATE TABLE MailOutbox (
  ID              INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
  QueuedAt        DATETIME NOT NULL,
  Recipients      TEXT,
  CopyRecipients  TEXT,
  BlindRecipients TEXT,
  Subject         VARCHAR(255) DEFAULT '',
  Body            TEXT,
  ReadReceipt     SMALLINT NOT NULL DEFAULT 0,
  Status          VARCHAR(10) NOT NULL DEFAULT 'queued',
  Attempts        INTEGER NOT NULL DEFAULT 0,
  NextAttemptAt   DATETIME NOT NULL,
  ClaimedBy       VARCHAR(100) DEFAULT '',
  ClaimedAt       DATETIME,
  SentAt          DATETIME,
  LastError       VARCHAR(255) DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE INDEX MailOutbox_due ON MailOutbox (Status, NextAttemptAt);
