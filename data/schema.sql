-- The database file "ruvex.mdb". Every rule on its contents lives here, so
-- that the engine refuses what the program must never store.

-- The question bank: ID = (BILET - 1) * 20 + NomerPP.
CREATE TABLE AB (
    ID       INTEGER PRIMARY KEY,
    BILET    INTEGER NOT NULL CHECK (BILET BETWEEN 1 AND 40),
    NomerPP  INTEGER NOT NULL CHECK (NomerPP BETWEEN 1 AND 20),
    TEMA     INTEGER NOT NULL,
    vopros   TEXT,
    variant1 TEXT,
    variant2 TEXT,
    variant3 TEXT,
    variant4 TEXT,
    variant5 TEXT,
    Otvet    INTEGER CHECK (Otvet BETWEEN 1 AND 5),
    Comment  TEXT,
    kartinka BLOB,
    CHECK (ID = (BILET - 1) * 20 + NomerPP),
    UNIQUE (BILET, NomerPP)
);
CREATE INDEX AB_TEMA ON AB (TEMA);

CREATE TABLE TEMY_NAMES (
    ID   INTEGER PRIMARY KEY,
    Name VARCHAR(255) CHECK (length(Name) <= 255)
);

CREATE TABLE INI (
    Item  VARCHAR(255) CHECK (length(Item) <= 255),
    Value VARCHAR(255) CHECK (length(Value) <= 255)
);

CREATE TABLE Users (
    ID          INTEGER PRIMARY KEY AUTOINCREMENT,
    Name        VARCHAR(30) NOT NULL UNIQUE
                CONSTRAINT "имя пользователя длиннее 30 символов" CHECK (length(Name) <= 30)
                CONSTRAINT "имя пользователя не может быть пустым" CHECK (trim(Name, char(32, 9, 10, 13, 160, 12288)) <> ''),
    Tema        INTEGER,
    Temy_Sort   VARCHAR(50) CONSTRAINT "порядок сортировки длиннее 50 символов" CHECK (length(Temy_Sort) <= 50),
    Bilet       INTEGER,
    Temy_Top    INTEGER,
    Temy_Left   INTEGER,
    Bilety_Top  INTEGER,
    Bilety_Left INTEGER,
    Vopros_Top  INTEGER,
    Vopros_Left INTEGER
);

CREATE TABLE Bilety (
    ID      INTEGER PRIMARY KEY AUTOINCREMENT,
    User_ID INTEGER NOT NULL,
    Bilet   INTEGER NOT NULL CONSTRAINT "номер билета вне 1..40" CHECK (Bilet BETWEEN 1 AND 40),
    Status  INTEGER CONSTRAINT "число ошибок билета вне 0..20" CHECK (Status BETWEEN 0 AND 20),
    UNIQUE (User_ID, Bilet)
);

CREATE TABLE Otvety (
    ID        INTEGER PRIMARY KEY AUTOINCREMENT,
    User_ID   INTEGER NOT NULL,
    Vopros_ID INTEGER NOT NULL CONSTRAINT "номер вопроса вне 1..800" CHECK (Vopros_ID BETWEEN 1 AND 800),
    Error     INTEGER CONSTRAINT "признак ошибки не 0 и не 1" CHECK (Error IN (0, 1)),
    UNIQUE (User_ID, Vopros_ID)
);

CREATE TABLE TEMY (
    USER_ID INTEGER NOT NULL,
    TEMA_ID INTEGER NOT NULL,
    CHECKED INTEGER CONSTRAINT "отметка темы не 0 и не 1" CHECK (CHECKED IN (0, 1)),
    PRIMARY KEY (USER_ID, TEMA_ID)
);

-- A user's statistics go with the user.
CREATE TRIGGER Users_delete AFTER DELETE ON Users
BEGIN
    DELETE FROM Bilety WHERE User_ID = OLD.ID;
    DELETE FROM Otvety WHERE User_ID = OLD.ID;
    DELETE FROM TEMY WHERE USER_ID = OLD.ID;
END;

-- Per user and topic: the tick, the topic's size and the user's answers in it.
-- The row key is the topic number. One grouped join: a question costs one
-- index lookup into the user's answers, however many users there are.
CREATE VIEW ANSWERS AS
SELECT t.TEMA_ID      AS ID,
       t.CHECKED      AS CHECKED,
       t.USER_ID      AS "User",
       t.TEMA_ID      AS Tema,
       n.Name         AS Name,
       count(q.ID)    AS QuestQty,
       count(o.ID)    AS AnswerQty,
       total(o.Error) AS ErrorQty
FROM TEMY t
LEFT JOIN TEMY_NAMES n ON n.ID = t.TEMA_ID
LEFT JOIN AB q ON q.TEMA = t.TEMA_ID
LEFT JOIN Otvety o ON o.User_ID = t.USER_ID AND o.Vopros_ID = q.ID
GROUP BY t.USER_ID, t.TEMA_ID;

INSERT INTO INI (Item, Value) VALUES ('Last_User', '');
