-- Each learner and instructor signs in as a role of her own; the server
-- itself keeps her to her own rows. Run by the tables' owner after
-- schema.pg.sql, idempotent: the tool runs it when it adds the first person,
-- the owner's start again so that tables added since are covered too.
-- A per-learner table is one with a User_ID column: a row is hers when its
-- User_ID is her ID, looked up from her role by a definer function (the
-- owner is not held by the policies, so the look-up does not recurse).
-- The groups: learners, instructors, and the lobby a PC signs in as before
-- a person is chosen. They need CREATEROLE the first time only.

SET LOCAL client_min_messages = warning;

DO $$
DECLARE
    g text;
BEGIN
    FOREACH g IN ARRAY ARRAY['ruvex_learners', 'ruvex_instructors', 'ruvex_lobby'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = g) THEN
            BEGIN
                EXECUTE format('CREATE ROLE %I NOLOGIN', g);
            EXCEPTION WHEN duplicate_object OR unique_violation THEN
                NULL; -- made meanwhile for another database of the server
            END;
        END IF;
    END LOOP;
END $$;

ALTER TABLE Users ADD COLUMN IF NOT EXISTS Rol VARCHAR(63) UNIQUE;

-- Who did what to whom: read by instructors only, written by the functions below.
CREATE TABLE IF NOT EXISTS Zhurnal (
    ID    INTEGER GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    Kto   VARCHAR(63) NOT NULL,
    Kogda TIMESTAMPTZ NOT NULL DEFAULT now(),
    Chto  TEXT NOT NULL
);

CREATE OR REPLACE FUNCTION ruvex_user_id(who name) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp
AS $$ SELECT ID FROM Users WHERE Rol = who::text $$;

-- The caller of a definer function is current_user as the call's default
-- argument saw it; a name passed instead holds only when the session may act
-- as that role (a service granted the learners' roles may).
CREATE OR REPLACE FUNCTION ruvex_caller(caller name) RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    id integer;
BEGIN
    IF caller IS NULL OR NOT pg_has_role(session_user, caller, 'MEMBER') THEN
        RAISE EXCEPTION 'Нет прав: вызов не от имени этой роли.' USING ERRCODE = 'insufficient_privilege';
    END IF;
    id := ruvex_user_id(caller);
    IF id IS NULL THEN
        RAISE EXCEPTION 'Нет прав: роль % не принадлежит ни одному пользователю.', caller
            USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN id;
END
$$;

-- An instructor acting on a learner: the learner's role, or an error.
CREATE OR REPLACE FUNCTION ruvex_learner_of(caller name, target integer) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    r text;
BEGIN
    PERFORM ruvex_caller(caller);
    IF NOT pg_has_role(caller, 'ruvex_instructors', 'MEMBER') THEN
        RAISE EXCEPTION 'Это может только преподаватель.' USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT Rol INTO r FROM Users WHERE ID = target;
    IF r IS NULL OR NOT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles l ON l.oid = m.member
                                WHERE l.rolname = r AND m.roleid = 'ruvex_learners'::regrole)
       OR EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles l ON l.oid = m.member
                  WHERE l.rolname = r AND m.roleid = 'ruvex_instructors'::regrole) THEN
        RAISE EXCEPTION 'Это можно сделать только с учеником.' USING ERRCODE = 'insufficient_privilege';
    END IF;
    RETURN r;
END
$$;

CREATE OR REPLACE FUNCTION ruvex_note(caller name, what text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp
AS $$ INSERT INTO Zhurnal (Kto, Chto) VALUES (caller, what) $$;

CREATE OR REPLACE FUNCTION ruvex_name_of(target integer) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp
AS $$ SELECT '«' || Name || '» (' || coalesce(Rol, 'без роли') || ')' FROM Users WHERE ID = target $$;

-- The instructors' own: on learners only.
CREATE OR REPLACE FUNCTION ruvex_remove_learner(target integer, caller name DEFAULT current_user) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    r text := ruvex_learner_of(caller, target);
BEGIN
    PERFORM ruvex_note(caller, 'удалён ученик ' || ruvex_name_of(target));
    DELETE FROM Users WHERE ID = target; -- the trigger takes her rows with it
    BEGIN
        EXECUTE format('DROP ROLE %I', r);
    EXCEPTION WHEN insufficient_privilege OR dependent_objects_still_exist THEN
        NULL; -- a role without a user row reaches no rows; the tool drops it
    END;
END
$$;

CREATE OR REPLACE FUNCTION ruvex_rename_learner(target integer, new_name text, caller name DEFAULT current_user)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM ruvex_learner_of(caller, target);
    PERFORM ruvex_note(caller, 'ученик ' || ruvex_name_of(target) || ' переименован в «' || new_name || '»');
    UPDATE Users SET Name = new_name WHERE ID = target;
END
$$;

CREATE OR REPLACE FUNCTION ruvex_clear_learner(target integer, caller name DEFAULT current_user) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
BEGIN
    PERFORM ruvex_learner_of(caller, target);
    PERFORM ruvex_note(caller, 'очищена статистика ученика ' || ruvex_name_of(target));
    DELETE FROM Otvety WHERE User_ID = target;
    DELETE FROM Bilety WHERE User_ID = target;
END
$$;

-- verifier: the password as PQencryptPasswordConn made it, never the clear
-- text; NULL leaves the learner without one until she is given a sign-in code.
CREATE OR REPLACE FUNCTION ruvex_reset_password(target integer, verifier text, caller name DEFAULT current_user)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    r text := ruvex_learner_of(caller, target);
BEGIN
    IF verifier IS NOT NULL AND verifier NOT LIKE 'SCRAM-SHA-256$%' THEN
        RAISE EXCEPTION 'Пароль передан незашифрованным.' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    PERFORM ruvex_note(caller, 'сброшен пароль ученика ' || ruvex_name_of(target));
    IF verifier IS NULL THEN
        EXECUTE format('ALTER ROLE %I PASSWORD NULL', r);
    ELSE
        EXECUTE format('ALTER ROLE %I PASSWORD %L', r, verifier);
    END IF;
END
$$;

-- What a person may delete of her own rows.
-- target: the user the program names, which must be the caller.
CREATE OR REPLACE FUNCTION ruvex_clear_own(what text, target integer, caller name DEFAULT current_user)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    me integer := ruvex_caller(caller);
BEGIN
    IF target IS DISTINCT FROM me THEN
        RAISE EXCEPTION 'Нет прав: это не свои данные.' USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF what = 'otvety' THEN
        DELETE FROM Otvety WHERE User_ID = me;
    ELSIF what = 'bilety' THEN
        DELETE FROM Bilety WHERE User_ID = me;
    ELSE
        RAISE EXCEPTION 'Неизвестно, что очистить: %.', what USING ERRCODE = 'invalid_parameter_value';
    END IF;
    PERFORM ruvex_note(caller, 'очищена своя статистика (' || what || ')');
END
$$;

-- The memory model keeps its newest checks only: the older give way.
CREATE OR REPLACE FUNCTION ruvex_trim_checks(keep integer, caller name DEFAULT current_user) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp
AS $$
DECLARE
    me integer := ruvex_caller(caller);
BEGIN
    DELETE FROM Pamyat_Proverki WHERE User_ID = me AND (Den, Istoriya_ID) <
        (SELECT Den, Istoriya_ID FROM Pamyat_Proverki WHERE User_ID = me
         ORDER BY Den DESC, Istoriya_ID DESC LIMIT 1 OFFSET greatest(keep, 1) - 1);
END
$$;

-- The names the lobby reads, and whether each is an instructor.
CREATE OR REPLACE VIEW Spisok WITH (security_invoker = true) AS
SELECT u.ID, u.Name, u.Rol,
       EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
               JOIN pg_roles g ON g.oid = m.roleid
               WHERE r.rolname = u.Rol AND g.rolname = 'ruvex_instructors') AS Prepodavatel
FROM Users u WHERE u.Rol IS NOT NULL;

-- The rights, afresh on every table and function of the schema.
DO $$
DECLARE
    t record;
    f record;
    own text;
    cols text;
    upd text;
BEGIN
    REVOKE CREATE ON SCHEMA public FROM PUBLIC;
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC;
    FOR f IN SELECT p.oid::regprocedure AS sig, p.proname FROM pg_proc p
             WHERE p.pronamespace = 'public'::regnamespace AND p.proname LIKE 'ruvex\_%' LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
        IF f.proname IN ('ruvex_user_id', 'ruvex_clear_own', 'ruvex_trim_checks') THEN
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO ruvex_learners, ruvex_instructors', f.sig);
        ELSIF f.proname IN ('ruvex_remove_learner', 'ruvex_rename_learner', 'ruvex_clear_learner',
                            'ruvex_reset_password') THEN
            EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO ruvex_instructors', f.sig);
        END IF;
    END LOOP;
    FOR t IN SELECT c.oid, c.oid::regclass AS tab, c.relname::text AS name, c.relkind,
                    EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attname = 'user_id'
                            AND NOT a.attisdropped) AS per_learner
             FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'p') LOOP
        EXECUTE format('REVOKE ALL ON %s FROM PUBLIC, ruvex_learners, ruvex_instructors, ruvex_lobby', t.tab);
        IF t.relkind = 'v' THEN
            EXECUTE format('ALTER VIEW %s SET (security_invoker = true)', t.tab);
        END IF;
        -- The web service's codes and sessions are its own (web.pg.sql).
        IF t.name IN ('veb_kody', 'veb_seansy') THEN
            CONTINUE;
        END IF;
        IF t.name = 'zhurnal' THEN
            EXECUTE format('GRANT SELECT ON %s TO ruvex_instructors', t.tab);
            CONTINUE;
        END IF;
        EXECUTE format('GRANT SELECT ON %s TO ruvex_learners, ruvex_instructors', t.tab);
        IF t.name = 'users' THEN
            own := 'ID = ruvex_user_id(current_user)';
        ELSIF t.per_learner THEN
            own := 'User_ID = ruvex_user_id(current_user)';
        ELSE
            CONTINUE;
        END IF;
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t.tab);
        EXECUTE format('DROP POLICY IF EXISTS ruvex_own ON %s', t.tab);
        EXECUTE format('CREATE POLICY ruvex_own ON %s TO ruvex_learners, ruvex_instructors USING (%s) WITH CHECK (%s)',
                       t.tab, own, own);
        EXECUTE format('DROP POLICY IF EXISTS ruvex_group ON %s', t.tab);
        EXECUTE format('CREATE POLICY ruvex_group ON %s FOR SELECT TO ruvex_instructors USING (true)', t.tab);
        -- Her own columns, never an identity nor the key that makes a row hers
        -- (written once, on insert) nor who she is.
        SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum),
               string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) FILTER (WHERE a.attname <> 'user_id')
          INTO cols, upd
          FROM pg_attribute a
         WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped AND a.attidentity = ''
           AND a.attname NOT IN ('id', 'name', 'rol');
        IF t.name = 'users' THEN
            EXECUTE format('DROP POLICY IF EXISTS ruvex_lobby ON %s', t.tab);
            EXECUTE format('CREATE POLICY ruvex_lobby ON %s FOR SELECT TO ruvex_lobby USING (Rol IS NOT NULL)', t.tab);
            EXECUTE format('GRANT SELECT (ID, Name, Rol) ON %s TO ruvex_lobby', t.tab);
            EXECUTE format('GRANT UPDATE (%s) ON %s TO ruvex_learners, ruvex_instructors', upd, t.tab);
            CONTINUE;
        END IF;
        EXECUTE format('GRANT INSERT (%s) ON %s TO ruvex_learners, ruvex_instructors', cols, t.tab);
        -- The log, the exams and the memory's checks are only ever added to.
        IF upd IS NOT NULL AND t.name NOT IN ('istoriya', 'ekzameny', 'pamyat_proverki') THEN
            EXECUTE format('GRANT UPDATE (%s) ON %s TO ruvex_learners, ruvex_instructors', upd, t.tab);
        END IF;
    END LOOP;
    GRANT SELECT ON Spisok, Bank, Znaki TO ruvex_lobby;
END $$;
