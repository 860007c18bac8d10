-- The web service signs in as ruvex_web, a role that inherits nothing: it
-- works for a learner only after SET ROLE to hers, which the tool grants it.
-- Its own tables, the one-time sign-in codes and the browsers' sessions, hold
-- hashes only and are the service's alone. Run by the tables' owner after
-- signin.pg.sql, idempotent.

SET LOCAL client_min_messages = warning;

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ruvex_web') THEN
        BEGIN
            CREATE ROLE ruvex_web NOLOGIN NOINHERIT;
        EXCEPTION WHEN duplicate_object OR unique_violation OR insufficient_privilege THEN
            NULL; -- made meanwhile, or made later by one who may create roles
        END;
    END IF;
END $$;

-- A code an instructor gave a learner: single use, for a day.
CREATE TABLE IF NOT EXISTS Veb_Kody (
    Hash     CHAR(64) PRIMARY KEY,
    Uchenik  INTEGER NOT NULL REFERENCES Users (ID) ON DELETE CASCADE,
    Istekaet TIMESTAMPTZ NOT NULL
);

-- A browser signed in; Novyj_Parol: it came by a code, and asks for a password first.
CREATE TABLE IF NOT EXISTS Veb_Seansy (
    Hash       CHAR(64) PRIMARY KEY,
    Uchenik    INTEGER NOT NULL REFERENCES Users (ID) ON DELETE CASCADE,
    Istekaet   TIMESTAMPTZ NOT NULL,
    Novyj_Parol BOOLEAN NOT NULL DEFAULT false
);
CREATE INDEX IF NOT EXISTS Veb_Seansy_Uchenik ON Veb_Seansy (Uchenik);

-- The owner's: a code stored, the learner's older ones dropped, and noted.
CREATE OR REPLACE FUNCTION ruvex_web_put_code(target integer, code_hash text, caller name) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
BEGIN
    IF code_hash IS NULL OR code_hash !~ '^[0-9a-f]{64}$' THEN
        RAISE EXCEPTION 'Код передан не хешем.' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    DELETE FROM Veb_Kody WHERE Uchenik = target OR Istekaet <= now();
    INSERT INTO Veb_Kody (Hash, Uchenik, Istekaet) VALUES (code_hash, target, now() + interval '24 hours');
    PERFORM ruvex_note(caller, 'выдан код входа через браузер ученику ' || ruvex_name_of(target));
END
$$;

-- An instructor's: a sign-in code for a learner.
CREATE OR REPLACE FUNCTION ruvex_web_code(target integer, code_hash text, caller name DEFAULT current_user)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM ruvex_learner_of(caller, target);
    PERFORM ruvex_web_put_code(target, code_hash, caller);
END
$$;

-- An instructor's: the learner's browsers signed out, her codes void.
CREATE OR REPLACE FUNCTION ruvex_web_revoke(target integer, caller name DEFAULT current_user) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    n integer;
BEGIN
    PERFORM ruvex_learner_of(caller, target);
    DELETE FROM Veb_Seansy WHERE Uchenik = target;
    GET DIAGNOSTICS n = ROW_COUNT;
    DELETE FROM Veb_Kody WHERE Uchenik = target;
    PERFORM ruvex_note(caller, 'закрыт вход через браузер ученику ' || ruvex_name_of(target));
    RETURN n;
END
$$;

-- The service's: a code used, in the transaction that lets her in; her ID,
-- or NULL for a code unknown or past its day.
CREATE OR REPLACE FUNCTION ruvex_web_use_code(code_hash text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    learner integer;
BEGIN
    DELETE FROM Veb_Kody WHERE Istekaet <= now();
    DELETE FROM Veb_Kody WHERE Hash = code_hash RETURNING Uchenik INTO learner;
    IF learner IS NOT NULL THEN
        PERFORM ruvex_note((SELECT Rol FROM Users WHERE ID = learner), 'вход через браузер по одноразовому коду');
    END IF;
    RETURN learner;
END
$$;

-- The service's: a browser signed out (NULL: none), and the sessions past their time.
CREATE OR REPLACE FUNCTION ruvex_web_end(session_hash text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp
AS $$ DELETE FROM Veb_Seansy WHERE Hash = session_hash OR Istekaet <= now() $$;

DO $$
DECLARE
    l record;
BEGIN
    REVOKE ALL ON Veb_Kody, Veb_Seansy FROM PUBLIC, ruvex_learners, ruvex_instructors, ruvex_lobby;
    REVOKE ALL ON FUNCTION ruvex_web_put_code(integer, text, name) FROM PUBLIC;
    REVOKE ALL ON FUNCTION ruvex_web_code(integer, text, name) FROM PUBLIC;
    REVOKE ALL ON FUNCTION ruvex_web_revoke(integer, name) FROM PUBLIC;
    REVOKE ALL ON FUNCTION ruvex_web_use_code(text) FROM PUBLIC;
    REVOKE ALL ON FUNCTION ruvex_web_end(text) FROM PUBLIC;
    GRANT EXECUTE ON FUNCTION ruvex_web_code(integer, text, name) TO ruvex_instructors;
    GRANT EXECUTE ON FUNCTION ruvex_web_revoke(integer, name) TO ruvex_instructors;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ruvex_web') THEN
        RETURN;
    END IF;
    -- The service finds a learner by her name, reads and uses the codes,
    -- keeps the sessions and notes what it did; the rest only as her. What
    -- it deletes goes through the functions above.
    GRANT SELECT ON Veb_Kody TO ruvex_web;
    GRANT SELECT, INSERT ON Veb_Seansy TO ruvex_web;
    GRANT UPDATE (Novyj_Parol) ON Veb_Seansy TO ruvex_web;
    GRANT EXECUTE ON FUNCTION ruvex_web_use_code(text), ruvex_web_end(text) TO ruvex_web;
    GRANT SELECT (ID, Name, Rol) ON Users TO ruvex_web;
    GRANT INSERT (Kto, Chto) ON Zhurnal TO ruvex_web;
    DROP POLICY IF EXISTS ruvex_web ON Users;
    CREATE POLICY ruvex_web ON Users FOR SELECT TO ruvex_web USING (Rol IS NOT NULL);
    -- The role of every learner of this database, for learners added
    -- before the service (roles are the whole server's: others' are not ours).
    FOR l IN SELECT r.rolname FROM Users u JOIN pg_roles r ON r.rolname = u.Rol
             WHERE pg_has_role(r.oid, 'ruvex_learners', 'MEMBER')
               AND NOT pg_has_role(r.oid, 'ruvex_instructors', 'MEMBER')
               AND NOT pg_has_role('ruvex_web', r.oid, 'MEMBER') LOOP
        BEGIN
            EXECUTE format('GRANT %I TO ruvex_web', l.rolname);
        EXCEPTION WHEN insufficient_privilege THEN
            NULL; -- the tool grants it, as one who may
        END;
    END LOOP;
END $$;
