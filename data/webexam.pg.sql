-- The exercise a learner has under way in the browser, one each: what the
-- web service keeps between her requests, the exam's clock with it, so that
-- a reload, a lost connection or a restart of the service changes nothing.
-- Versiya grows with every change: a change made from a page already
-- overtaken by another is refused. The rights and the row rule (her own row
-- only) come with the others'. Run at every owner's start: idempotent.
CREATE TABLE IF NOT EXISTS Veb_Sessiya (
    User_ID    INTEGER PRIMARY KEY REFERENCES Users (ID) ON DELETE CASCADE,
    Sostoyanie TEXT NOT NULL,
    Versiya    INTEGER NOT NULL DEFAULT 1,
    Izmeneno   TIMESTAMPTZ NOT NULL DEFAULT now()
);
