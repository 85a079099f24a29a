-- The prepared store that the app copies into the documents folder on its
-- first run: the schema of every table the app reads or writes, and the
-- reference rows (blind structures and levels, game types, bankroll levels
-- and buy-ins, card achievements). Built into defaultIcon.raw at build time.
-- The tutorial table is made by the app itself when the tips load.

PRAGMA page_size = 4096;

-- ---------------------------------------------------------------- game state

CREATE TABLE tourneys (
  id          TEXT PRIMARY KEY NOT NULL,
  players     TEXT,
  bet         NUMERIC,
  started     INTEGER,
  ended       INTEGER DEFAULT 0,
  creator     TEXT,
  name        TEXT,
  gametype    INTEGER,
  structure   INTEGER,
  ownerid     INTEGER,
  status      INTEGER DEFAULT 0,
  accepted    INTEGER DEFAULT 0,
  declined    INTEGER DEFAULT 0,
  cancelled   INTEGER DEFAULT 0,
  winner      TEXT DEFAULT '',
  isnew       INTEGER DEFAULT 0,
  tcount      INTEGER,
  gcount      INTEGER,
  israndom    INTEGER DEFAULT 0,
  surrendered TEXT DEFAULT '',
  timedout    INTEGER DEFAULT 0,
  k           TEXT,
  deleted     INTEGER DEFAULT 0,
  playable    INTEGER DEFAULT 1
);
CREATE INDEX tourneys_owner ON tourneys (ownerid, started);

CREATE TABLE games (
  id               TEXT PRIMARY KEY NOT NULL,
  tid              TEXT,
  bet              NUMERIC,
  ownerid          INTEGER,
  hand             INTEGER,
  name             TEXT DEFAULT '',
  players          TEXT,
  gametype         INTEGER,
  structureid      INTEGER,
  ended            INTEGER DEFAULT 0,
  winner           TEXT DEFAULT '',
  surrendered      TEXT DEFAULT '',
  timedout         INTEGER DEFAULT 0,
  status           INTEGER DEFAULT 0,
  isnew            INTEGER DEFAULT 0,
  k                TEXT DEFAULT '',
  hidden           INTEGER DEFAULT 0,
  deleted          INTEGER DEFAULT 0,
  myturn           INTEGER DEFAULT 0,
  myturnservertime INTEGER DEFAULT 0
);
CREATE INDEX games_tid ON games (tid);

CREATE TABLE actions (
  id            TEXT PRIMARY KEY NOT NULL,
  hand          INTEGER,
  gameid        TEXT,
  tid           TEXT,
  actioncounter INTEGER,
  position      INTEGER,
  action        TEXT,
  amount        NUMERIC,
  round         INTEGER,
  p1chips       NUMERIC,
  p2chips       NUMERIC,
  pot           TEXT,
  cards         TEXT,
  nextturn      INTEGER,
  status        INTEGER,
  isnew         INTEGER DEFAULT 0,
  k             TEXT,
  stime         INTEGER
);
CREATE INDEX actions_game ON actions (gameid, hand, actioncounter);
CREATE INDEX actions_tid ON actions (tid);
CREATE INDEX actions_status ON actions (status);

CREATE TABLE tourneycount (
  player TEXT PRIMARY KEY NOT NULL,
  tcount INTEGER
);

-- ---------------------------------------------------------------- account and social

CREATE TABLE user (
  id         INTEGER PRIMARY KEY AUTOINCREMENT,
  user       TEXT,
  pw         TEXT DEFAULT '',
  gamecenter TEXT DEFAULT '',
  facebook   TEXT DEFAULT ''
);

CREATE TABLE uiid (
  uiid TEXT
);

CREATE TABLE friends (
  id      INTEGER PRIMARY KEY AUTOINCREMENT,
  name    TEXT,
  ownerid INTEGER
);
CREATE INDEX friends_owner ON friends (ownerid);

CREATE TABLE images (
  user    TEXT PRIMARY KEY NOT NULL,
  updated INTEGER
);

CREATE TABLE nudge (
  user      TEXT PRIMARY KEY NOT NULL,
  localtime INTEGER
);

-- A line that comes again (same tourney, owner, sender, time and text)
-- replaces the stored one instead of showing twice.
CREATE TABLE chat (
  txt       TEXT,
  fromuser  TEXT,
  touser    TEXT,
  tourneyid TEXT,
  ownerid   INTEGER,
  stime     NUMERIC DEFAULT 0,
  new       INTEGER DEFAULT 0,
  UNIQUE (tourneyid, ownerid, fromuser, stime, txt)
);

-- ---------------------------------------------------------------- settings

CREATE TABLE settings (
  name  TEXT PRIMARY KEY NOT NULL,
  value TEXT
);

-- ---------------------------------------------------------------- reference tables

CREATE TABLE structure (
  id            INTEGER PRIMARY KEY NOT NULL,
  name          TEXT,
  startingchips INTEGER,
  available     INTEGER DEFAULT 1,
  orderby       INTEGER
);

CREATE TABLE blinds (
  structureid INTEGER,
  sb          INTEGER,
  bb          INTEGER,
  hands       INTEGER
);
CREATE INDEX blinds_structure ON blinds (structureid, sb);

CREATE TABLE gametypes (
  name    TEXT,
  orderby INTEGER
);

CREATE TABLE levels (
  number  INTEGER PRIMARY KEY NOT NULL,
  name    TEXT,
  minimum NUMERIC
);

CREATE TABLE buyins (
  level INTEGER,
  buyin NUMERIC
);

CREATE TABLE achievementscards (
  id       TEXT PRIMARY KEY NOT NULL,
  cards    TEXT,
  unlocked INTEGER DEFAULT 0
);

-- Blind structures. Id 2 is the structure of a new tourney; the deep stack
-- is closed until the version migration opens it.
INSERT INTO structure (id, name, startingchips, available, orderby) VALUES
  (1, 'structure_turbo',     1000, 1, 2),
  (2, 'structure_normal',    1500, 1, 1),
  (3, 'structure_slow',      2000, 1, 3),
  (4, 'deepStack',           5000, 0, 4);

-- Levels of each structure; the last level lasts for ever.
INSERT INTO blinds (structureid, sb, bb, hands) VALUES
  (1, 10, 20, 5), (1, 20, 40, 5), (1, 30, 60, 5), (1, 50, 100, 5), (1, 75, 150, 5),
  (1, 100, 200, 5), (1, 150, 300, 5), (1, 200, 400, 5), (1, 300, 600, 5), (1, 500, 1000, 5),
  (2, 10, 20, 10), (2, 15, 30, 10), (2, 25, 50, 10), (2, 50, 100, 10), (2, 75, 150, 10),
  (2, 100, 200, 10), (2, 150, 300, 10), (2, 200, 400, 10), (2, 300, 600, 10), (2, 500, 1000, 10),
  (3, 10, 20, 15), (3, 15, 30, 15), (3, 25, 50, 15), (3, 50, 100, 15), (3, 75, 150, 15),
  (3, 100, 200, 15), (3, 150, 300, 15), (3, 200, 400, 15), (3, 300, 600, 15), (3, 500, 1000, 15),
  (4, 10, 20, 20), (4, 15, 30, 20), (4, 25, 50, 20), (4, 50, 100, 20), (4, 75, 150, 20),
  (4, 100, 200, 20), (4, 150, 300, 20), (4, 200, 400, 20), (4, 300, 600, 20), (4, 500, 1000, 20),
  (4, 750, 1500, 20), (4, 1000, 2000, 20);

-- Game types, known by their place in this order.
INSERT INTO gametypes (name, orderby) VALUES
  ('gametype_holdem', 1),
  ('gametype_sitAndGo', 2),
  ('gametype_showdown', 3);

-- Bankroll levels and the buy-ins per table that each offers.
INSERT INTO levels (number, name, minimum) VALUES
  (1, 'Rookie', 1),
  (2, 'Grinder', 500),
  (3, 'Shark', 2500),
  (4, 'High Roller', 10000),
  (5, 'Legend', 50000);

INSERT INTO buyins (level, buyin) VALUES
  (1, 10), (1, 20), (1, 50),
  (2, 50), (2, 100), (2, 200),
  (3, 250), (3, 500), (3, 1000),
  (4, 1000), (4, 2500), (4, 5000),
  (5, 5000), (5, 10000), (5, 25000);

-- Card achievements: rank letters (A K Q J T 9 ... 2) or suit letters
-- (H D C S) that a winning hand's best five cards must hold.
INSERT INTO achievementscards (id, cards, unlocked) VALUES
  ('cards_royal', 'AKQJT', 0),
  ('cards_wheel', 'A5432', 0),
  ('cards_fourAces', 'AAAA', 0),
  ('cards_fourDeuces', '2222', 0),
  ('cards_acesFull', 'AAAKK', 0),
  ('cards_pocketRockets', 'AA', 0),
  ('cards_flushHearts', 'HHHHH', 0),
  ('cards_flushDiamonds', 'DDDDD', 0),
  ('cards_flushClubs', 'CCCCC', 0),
  ('cards_flushSpades', 'SSSSS', 0);
