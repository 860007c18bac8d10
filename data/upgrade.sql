-- What the database file gained after its first release. Every statement is
-- idempotent: it runs after schema.sql on a new file, and on an older file
-- when the program opens it read-write. Additions only: new tables, columns,
-- indexes; the rules of schema.sql stay.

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

-- A user's statistics go with the user, the exams too.
DROP TRIGGER IF EXISTS Users_delete;
CREATE TRIGGER Users_delete AFTER DELETE ON Users
BEGIN
    DELETE FROM Bilety WHERE User_ID = OLD.ID;
    DELETE FROM Otvety WHERE User_ID = OLD.ID;
    DELETE FROM TEMY WHERE USER_ID = OLD.ID;
    DELETE FROM Ekzameny WHERE User_ID = OLD.ID;
END;
