-- What the database file gained after its first release. Every statement is
-- idempotent: it runs after schema.sql on a new file, and on an older file
-- when the program opens it read-write. Additions only: new tables, columns,
-- indexes; the rules of schema.sql stay. A column is added by an ALTER
-- statement of its own (no semicolon inside), which the program leaves out
-- for a file that has the column already.

-- One row per finished exam (passed, failed or timed out).
CREATE TABLE IF NOT EXISTS Ekzameny (
    ID       INTEGER PRIMARY KEY AUTOINCREMENT,
    User_ID  INTEGER NOT NULL,
    Data     VARCHAR(19) NOT NULL CONSTRAINT "дата экзамена не в виде ГГГГ-ММ-ДДTЧЧ:ММ:СС"
             CHECK (Data GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
    Voprosov INTEGER NOT NULL CONSTRAINT "число вопросов экзамена не 20, 25 или 30" CHECK (Voprosov IN (20, 25, 30)),
    Oshibki  INTEGER NOT NULL CONSTRAINT "число ошибок экзамена вне 0..30" CHECK (Oshibki BETWEEN 0 AND Voprosov),
    Sekund   INTEGER NOT NULL CONSTRAINT "время экзамена меньше нуля" CHECK (Sekund >= 0),
    Sdan     INTEGER NOT NULL CONSTRAINT "признак сдачи не 0 и не 1" CHECK (Sdan IN (0, 1)),
    Prichina VARCHAR(255) NOT NULL DEFAULT '' CONSTRAINT "причина длиннее 255 символов" CHECK (length(Prichina) <= 255)
);
CREATE INDEX IF NOT EXISTS Ekzameny_User ON Ekzameny (User_ID);

-- Every stored answer of every mode, in the transaction of its Otvety row:
-- the history behind work on mistakes and spaced review. It stays in this
-- file; the user data file does not carry it.
CREATE TABLE IF NOT EXISTS Istoriya (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    User_ID   INTEGER NOT NULL,
    Vopros_ID INTEGER NOT NULL CONSTRAINT "номер вопроса вне 1..800" CHECK (Vopros_ID BETWEEN 1 AND 800),
    Error     INTEGER NOT NULL CONSTRAINT "признак ошибки не 0 и не 1" CHECK (Error IN (0, 1)),
    Data      VARCHAR(19) NOT NULL CONSTRAINT "дата ответа не в виде ГГГГ-ММ-ДДTЧЧ:ММ:СС"
              CHECK (Data GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'),
    Rezhim    VARCHAR(10) NOT NULL CONSTRAINT "неизвестный режим"
              CHECK (Rezhim IN ('bilet', 'tema', 'ekzamen', 'oshibki', 'povtor', 'marafon', 'plan', 'izbrannoe'))
);
-- Both cover what is read of a long log: each question's answers in turn,
-- and the last 30 days.
CREATE INDEX IF NOT EXISTS Istoriya_User ON Istoriya (User_ID, Vopros_ID, ID, Error);
CREATE INDEX IF NOT EXISTS Istoriya_Day ON Istoriya (User_ID, Data, Error);
-- A learner's rows after the last one the memory took in, by a seek.
CREATE INDEX IF NOT EXISTS Istoriya_Poryadok ON Istoriya (User_ID, ID);
-- The marathon's answers since its pass began, without a walk over the
-- other modes' rows since (a pass begun long ago lies under all of them).
CREATE INDEX IF NOT EXISTS Istoriya_Rezhim ON Istoriya (User_ID, Rezhim, ID, Vopros_ID);

-- Per user: the chosen kind of questions in the topic window (0 random,
-- 1 mistakes, 2 review, 3 marathon, 4 today's plan, 5 a release's changes,
-- 6 the marked questions), the marathon's pass (its shuffled order
-- of the bank's questions and the last log row before it began), and the
-- place of the statistics window.
CREATE TABLE IF NOT EXISTS Trenirovka (
    User_ID       INTEGER PRIMARY KEY,
    Rezhim        INTEGER NOT NULL DEFAULT 0 CONSTRAINT "режим вне 0..6" CHECK (Rezhim BETWEEN 0 AND 6),
    Marafon       TEXT NOT NULL DEFAULT '' CONSTRAINT "порядок марафона длиннее 8000 знаков" CHECK (length(Marafon) <= 8000),
    Marafon_Start INTEGER NOT NULL DEFAULT 0,
    Statistika_Top  INTEGER,
    Statistika_Left INTEGER
);

-- Per user and window, where the user left it: windows added later store
-- their place here, not in Users.
CREATE TABLE IF NOT EXISTS Okna (
    User_ID INTEGER NOT NULL,
    Okno    VARCHAR(20) NOT NULL CHECK (length(Okno) BETWEEN 1 AND 20),
    Top     INTEGER NOT NULL,
    "Left"  INTEGER NOT NULL,
    PRIMARY KEY (User_ID, Okno)
);

-- What the memory model knows of each learner, kept as answers are stored
-- (data/memorystore): per question its state, its first answer and its last
-- mistake and its answers and mistakes; per day the answers; per learner the last log row taken in and
-- his fitted forgetting; the latest
-- answers given a day or more after the one before, which the fit learns
-- from. All of it can be rebuilt from the log.
CREATE TABLE IF NOT EXISTS Pamyat (
    User_ID      INTEGER NOT NULL,
    Vopros_ID    INTEGER NOT NULL CHECK (Vopros_ID BETWEEN 1 AND 800),
    Stabilnost   DOUBLE PRECISION NOT NULL,
    Slozhnost    DOUBLE PRECISION NOT NULL,
    Den          VARCHAR(10) NOT NULL,
    Pervyj_Den   VARCHAR(10) NOT NULL,
    Pervyj_Verno INTEGER NOT NULL CHECK (Pervyj_Verno IN (0, 1)),
    Oshibka      VARCHAR(19) NOT NULL DEFAULT '',
    Otvetov      INTEGER NOT NULL DEFAULT 0 CHECK (Otvetov >= 0),
    Oshibok      INTEGER NOT NULL DEFAULT 0 CHECK (Oshibok >= 0),
    PRIMARY KEY (User_ID, Vopros_ID)
);
CREATE TABLE IF NOT EXISTS Pamyat_Dni (
    User_ID INTEGER NOT NULL,
    Den     VARCHAR(10) NOT NULL,
    Verno   INTEGER NOT NULL CHECK (Verno >= 0),
    Oshibki INTEGER NOT NULL CHECK (Oshibki >= 0),
    PRIMARY KEY (User_ID, Den)
);
CREATE TABLE IF NOT EXISTS Pamyat_Uchet (
    User_ID     INTEGER PRIMARY KEY,
    Istoriya_ID INTEGER NOT NULL,
    Masshtab    DOUBLE PRECISION NOT NULL,
    Stepen      DOUBLE PRECISION NOT NULL
);
CREATE TABLE IF NOT EXISTS Pamyat_Proverki (
    Istoriya_ID INTEGER PRIMARY KEY,
    User_ID     INTEGER NOT NULL,
    Den         VARCHAR(10) NOT NULL,
    Dney        DOUBLE PRECISION NOT NULL,
    Stabilnost  DOUBLE PRECISION NOT NULL,
    Verno       INTEGER NOT NULL CHECK (Verno IN (0, 1))
);
CREATE INDEX IF NOT EXISTS Pamyat_Proverki_User ON Pamyat_Proverki (User_ID, Den, Istoriya_ID);

-- Per learner, the questions she marked to come back to ("В избранное").
CREATE TABLE IF NOT EXISTS Izbrannoe (
    User_ID   INTEGER NOT NULL,
    Vopros_ID INTEGER NOT NULL CONSTRAINT "номер вопроса вне 1..800" CHECK (Vopros_ID BETWEEN 1 AND 800),
    -- 0 once taken back: a learner on a server changes her rows, she deletes none.
    Otmechen  INTEGER NOT NULL DEFAULT 1 CONSTRAINT "отметка вопроса не 0 и не 1" CHECK (Otmechen IN (0, 1)),
    PRIMARY KEY (User_ID, Vopros_ID)
);

-- A file of an earlier version holds the rules of Istoriya.Rezhim and
-- Trenirovka.Rezhim narrower (without 'plan' or 'izbrannoe', up to 3, 4 or 5): the program
-- widens them in place as it upgrades the file (data/schema.cpp).

-- A user's statistics go with the user, the exams and the log too.
DROP TRIGGER IF EXISTS Users_delete;
CREATE TRIGGER Users_delete AFTER DELETE ON Users
BEGIN
    DELETE FROM Bilety WHERE User_ID = OLD.ID;
    DELETE FROM Otvety WHERE User_ID = OLD.ID;
    DELETE FROM TEMY WHERE USER_ID = OLD.ID;
    DELETE FROM Ekzameny WHERE User_ID = OLD.ID;
    DELETE FROM Istoriya WHERE User_ID = OLD.ID;
    DELETE FROM Trenirovka WHERE User_ID = OLD.ID;
    DELETE FROM Okna WHERE User_ID = OLD.ID;
    DELETE FROM Pamyat WHERE User_ID = OLD.ID;
    DELETE FROM Pamyat_Uchet WHERE User_ID = OLD.ID;
    DELETE FROM Pamyat_Dni WHERE User_ID = OLD.ID;
    DELETE FROM Pamyat_Proverki WHERE User_ID = OLD.ID;
    DELETE FROM Izbrannoe WHERE User_ID = OLD.ID;
END;

-- The questions whose words or answers a bank update changed, with the
-- release and the last log row before it: each learner is offered them
-- until he has answered each once since (the topic window's sixth mode).
CREATE TABLE IF NOT EXISTS Izmeneniya (
    Vopros_ID   INTEGER PRIMARY KEY CHECK (Vopros_ID BETWEEN 1 AND 800),
    Reliz       VARCHAR(100) NOT NULL CHECK (length(Reliz) <= 100),
    Istoriya_ID INTEGER NOT NULL
);

-- What the bank is: its category ("A_B"), the data set's release it was built
-- from, and when. One row, written by the bank tool; none in older files.
CREATE TABLE IF NOT EXISTS Bank (
    ID         INTEGER PRIMARY KEY CHECK (ID = 1),
    Kategoriya VARCHAR(20) NOT NULL CHECK (length(Kategoriya) <= 20),
    Reliz      VARCHAR(100) NOT NULL CHECK (length(Reliz) <= 100),
    Data       VARCHAR(19) NOT NULL CHECK (length(Data) <= 19)
);

-- The list's rows counted without reading them: a count walks the
-- narrowest tree of the table, and this one holds the key alone.
CREATE INDEX IF NOT EXISTS Users_Poryadok ON Users (ID);

-- The verdicts on one question: a bank update resets a reworded question's
-- answers, and its dry run counts them, without reading every learner's.
CREATE INDEX IF NOT EXISTS Otvety_Vopros ON Otvety (Vopros_ID);

-- Per question, the data set's own id of it (a digest of its text and
-- answers): an update tells a reworded question from an unchanged one by it.
CREATE TABLE IF NOT EXISTS Istochnik (
    Vopros_ID INTEGER PRIMARY KEY CHECK (Vopros_ID BETWEEN 1 AND 800),
    Kod       VARCHAR(64) NOT NULL CHECK (length(Kod) BETWEEN 1 AND 64)
);

-- The road signs and markings of the data set, when it has them, in its
-- order (ID): the reference window and the links in explanations read them.
CREATE TABLE IF NOT EXISTS Znaki (
    ID         INTEGER PRIMARY KEY,
    Vid        VARCHAR(8) NOT NULL CONSTRAINT "вид не знак и не разметка" CHECK (Vid IN ('znak', 'razmetka')),
    -- Two or more parts of digits joined by single dots, the last one may
    -- bear a small letter: 1.2, 1.2.3, 8.4.3.1, 8.25д.
    Nomer      VARCHAR(20) NOT NULL CONSTRAINT "номер знака не вида 1.2, 1.2.3.4 или 8.25д"
               CHECK (Nomer GLOB '[0-9]*' AND Nomer GLOB '*.*' AND Nomer NOT GLOB '*..*' AND length(Nomer) <= 20
                      AND (Nomer GLOB '*[0-9]' AND Nomer NOT GLOB '*[^0-9.]*'
                           OR Nomer GLOB '*[0-9][а-я]' AND substr(Nomer, 1, length(Nomer) - 1) NOT GLOB '*[^0-9.]*')),
    Kategoriya VARCHAR(255) NOT NULL CHECK (length(Kategoriya) BETWEEN 1 AND 255),
    Nazvanie   VARCHAR(255) NOT NULL DEFAULT '' CHECK (length(Nazvanie) <= 255),
    Opisanie   TEXT NOT NULL DEFAULT '' CHECK (length(Opisanie) <= 16000),
    Kartinka   BLOB,
    UNIQUE (Vid, Nomer)
);

-- The fines of the codes' articles, when the data set has them, in its order
-- (ID): the links in explanations open them.
CREATE TABLE IF NOT EXISTS Shtrafy (
    ID        INTEGER PRIMARY KEY,
    Statya    VARCHAR(100) NOT NULL CONSTRAINT "статья пуста или длиннее 100 знаков" CHECK (length(Statya) BETWEEN 1 AND 100),
    Tekst     TEXT NOT NULL DEFAULT '' CHECK (length(Tekst) <= 16000),
    Nakazanie TEXT NOT NULL DEFAULT '' CHECK (length(Nakazanie) <= 16000)
);

-- Per user: the question window's zoom in per cent, 100 as designed.
ALTER TABLE Users ADD COLUMN Masshtab INTEGER NOT NULL DEFAULT 100 CONSTRAINT "масштаб вне 100..200" CHECK (Masshtab BETWEEN 100 AND 200);

-- Per user: the question window shows the right answer and the explanation
-- at once after a wrong answer (1), or moves on as designed (0).
ALTER TABLE Users ADD COLUMN Otvet_srazu INTEGER NOT NULL DEFAULT 0 CONSTRAINT "признак показа ответа не 0 и не 1" CHECK (Otvet_srazu IN (0, 1));

-- Per question with a picture: the picture's name in the data set, which
-- names its pictures by their MD5; the words for it are found by that name.
CREATE TABLE IF NOT EXISTS Kartinki (
    Vopros_ID INTEGER PRIMARY KEY CHECK (Vopros_ID BETWEEN 1 AND 800),
    Kod       VARCHAR(64) NOT NULL CHECK (length(Kod) BETWEEN 1 AND 64)
);

-- Words for the pictures, by the picture's name: what a sighted learner
-- sees (the road, the signs, the vehicles, the signals), never the answer.
CREATE TABLE IF NOT EXISTS Opisaniya (
    Kod   VARCHAR(64) PRIMARY KEY CHECK (length(Kod) BETWEEN 1 AND 64),
    Tekst TEXT NOT NULL CHECK (length(Tekst) BETWEEN 1 AND 4000)
);

-- Per user: the paper (question window, ticket grid, charts) dark (1), or
-- black on white as designed (0).
ALTER TABLE Users ADD COLUMN Temnaya_bumaga INTEGER NOT NULL DEFAULT 0 CONSTRAINT "признак тёмной бумаги не 0 и не 1" CHECK (Temnaya_bumaga IN (0, 1));

-- Per user: the day of the exam, as the learner sets it ("2027-02-15"); none
-- by default.
ALTER TABLE Users ADD COLUMN Data_ekzamena VARCHAR(10) CONSTRAINT "день экзамена не в виде ГГГГ-ММ-ДД" CHECK (Data_ekzamena GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]');

-- Per learner: the memory model his memories were worked out by (6); none
-- for those of an earlier model, which are dropped here and worked out again
-- from the log at the next reading.
ALTER TABLE Pamyat_Uchet ADD COLUMN Model INTEGER;
DELETE FROM Pamyat WHERE User_ID IN (SELECT User_ID FROM Pamyat_Uchet WHERE Model IS NULL);
DELETE FROM Pamyat_Dni WHERE User_ID IN (SELECT User_ID FROM Pamyat_Uchet WHERE Model IS NULL);
DELETE FROM Pamyat_Proverki WHERE User_ID IN (SELECT User_ID FROM Pamyat_Uchet WHERE Model IS NULL);
DELETE FROM Pamyat_Uchet WHERE Model IS NULL;
-- Per answer the fit learns from: whether its question had no mistake before
-- it (so may be one the learner knew before).
ALTER TABLE Pamyat_Proverki ADD COLUMN Bez_Oshibok INTEGER NOT NULL DEFAULT 0 CHECK (Bez_Oshibok IN (0, 1));

-- Per user, today's plan: the questions a day he sets (none: worked out from
-- the days left to the exam), and the day's plan as it stood when its first
-- round began (the day, the questions' IDs).
ALTER TABLE Trenirovka ADD COLUMN Plan_Nagruzka INTEGER CONSTRAINT "вопросов в день вне 1..800" CHECK (Plan_Nagruzka BETWEEN 1 AND 800);
ALTER TABLE Trenirovka ADD COLUMN Plan_Den VARCHAR(10) CONSTRAINT "день плана не в виде ГГГГ-ММ-ДД" CHECK (Plan_Den GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]');
ALTER TABLE Trenirovka ADD COLUMN Plan_Voprosy TEXT NOT NULL DEFAULT '' CONSTRAINT "план длиннее 8000 знаков" CHECK (length(Plan_Voprosy) <= 8000);

-- Per finished exercise, a token of its own on its log rows and its exam
-- row: a store run again after a connection lost at its commit finds that
-- the first one landed, and stores nothing twice.
ALTER TABLE Istoriya ADD COLUMN Metka VARCHAR(38) CONSTRAINT "метка длиннее 38 символов" CHECK (length(Metka) <= 38);
ALTER TABLE Ekzameny ADD COLUMN Metka VARCHAR(38) CONSTRAINT "метка экзамена длиннее 38 символов" CHECK (length(Metka) <= 38);
CREATE INDEX IF NOT EXISTS Istoriya_Metka ON Istoriya (Metka);
