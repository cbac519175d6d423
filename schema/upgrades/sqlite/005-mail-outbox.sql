-- Every mail of the server waits here until a server's mail worker has handed it to the mail
-- server, so that nothing is lost on a restart and no page waits for the mail server. Status is
-- 'queued' (due at NextAttemptAt), 'sending' (claimed by the worker ClaimedBy at ClaimedAt),
-- 'sent' (at SentAt) or 'failed' (given up after the last attempt). Attempts counts the tries
-- so far and LastError holds the reason of the last failed one. The recipients of BlindRecipients
-- do not see each other; ReadReceipt asks for a read receipt to the sender.
CREATE TABLE MailOutbox (
  ID              INTEGER PRIMARY KEY AUTOINCREMENT,
  QueuedAt        TIMESTAMP CHECK (QueuedAt IS NULL OR (date(QueuedAt) IS substr(QueuedAt, 1, 10) AND datetime(QueuedAt) IS NOT NULL)) NOT NULL,
  Recipients      TEXT,
  CopyRecipients  TEXT,
  BlindRecipients TEXT,
  Subject         VARCHAR(255) DEFAULT '',
  Body            TEXT,
  ReadReceipt     SMALLINT NOT NULL DEFAULT 0,
  Status          VARCHAR(10) NOT NULL DEFAULT 'queued',
  Attempts        INTEGER NOT NULL DEFAULT 0,
  NextAttemptAt   TIMESTAMP CHECK (NextAttemptAt IS NULL OR (date(NextAttemptAt) IS substr(NextAttemptAt, 1, 10) AND datetime(NextAttemptAt) IS NOT NULL)) NOT NULL,
  ClaimedBy       VARCHAR(100) DEFAULT '',
  ClaimedAt       TIMESTAMP CHECK (ClaimedAt IS NULL OR (date(ClaimedAt) IS substr(ClaimedAt, 1, 10) AND datetime(ClaimedAt) IS NOT NULL)),
  SentAt          TIMESTAMP CHECK (SentAt IS NULL OR (date(SentAt) IS substr(SentAt, 1, 10) AND datetime(SentAt) IS NOT NULL)),
  LastError       VARCHAR(255) DEFAULT ''
);
-- go
CREATE INDEX MailOutbox_due ON MailOutbox (Status, NextAttemptAt);
