-- The schema's version, one row. A database without this table is at version 1 (the tables of
-- the base script alone); every later step of this folder raises it.
CREATE TABLE SchemaVersion (
  Version INTEGER NOT NULL
);
-- go
INSERT INTO SchemaVersion (Version) VALUES (2);
