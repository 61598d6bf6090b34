#include "records/ReportSchema.h"

namespace qx {

const char* const kMigrateSchemaV3 =
    // A line's years of records are counted in one statement: no timeout may cut it
    // (every station would then try again, and time out again).
    "SET LOCAL statement_timeout = 0;"
    R"SQL(
CREATE TABLE qx_boards (
  board     text PRIMARY KEY,
  attempts  integer NOT NULL
);
CREATE TABLE qx_retries (
  board      text NOT NULL,
  time       timestamptz NOT NULL,
  record_id  uuid NOT NULL,
  host       text NOT NULL,
  job        text NOT NULL,
  slot       text NOT NULL,
  product    text NOT NULL,
  passed     boolean NOT NULL,
  PRIMARY KEY (board, time, record_id)
);
CREATE TABLE qx_cells (
  quarter       timestamptz NOT NULL,
  host          text NOT NULL,
  job           text NOT NULL,
  slot          text NOT NULL,
  product       text NOT NULL,
  attempts      integer NOT NULL,
  passed        integer NOT NULL,
  microseconds  bigint NOT NULL,
  slowest       double precision NOT NULL,
  PRIMARY KEY (quarter, host, job, slot, product)
);
)SQL"
    // A record already stored never reaches here (the statement that skips it
    // does not pass it on), so a journal sent twice changes nothing; counts and
    // copies come out the same in any order of arrival. Rows go in by key, so
    // that two statements storing the same boards or cells lock them in one
    // order. A record without a serial is a board of its own: never retried.
    R"SQL(
CREATE FUNCTION qx_records_added() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
  retried text[];
BEGIN
  WITH counted AS (
    INSERT INTO qx_boards AS b (board, attempts)
      SELECT board, count(*) FROM added WHERE board LIKE 's:%' GROUP BY board ORDER BY board
      ON CONFLICT (board) DO UPDATE SET attempts = b.attempts + EXCLUDED.attempts
      RETURNING board, attempts)
  SELECT array_agg(board) INTO retried FROM counted WHERE attempts > 1;
  -- A statement of its own, so that it also finds the records of another
  -- station's statement that stored the same board while this one waited for it.
  INSERT INTO qx_retries
    SELECT board, time, record_id, host, job, slot, product, passed FROM qx_records WHERE board = ANY (retried)
    ORDER BY board, time, record_id
    ON CONFLICT DO NOTHING;
  INSERT INTO qx_cells AS c (quarter, host, job, slot, product, attempts, passed, microseconds, slowest)
    SELECT )SQL" QX_QUARTER("time") R"SQL(, host, job, slot, product, count(*), count(*) FILTER (WHERE passed),
           sum(round(coalesce(seconds, 0) * 1000000))::bigint, max(coalesce(seconds, 0))
    FROM added GROUP BY 1, 2, 3, 4, 5 ORDER BY 1, 2, 3, 4, 5
    ON CONFLICT (quarter, host, job, slot, product) DO UPDATE SET
      attempts = c.attempts + EXCLUDED.attempts, passed = c.passed + EXCLUDED.passed,
      microseconds = c.microseconds + EXCLUDED.microseconds, slowest = greatest(c.slowest, EXCLUDED.slowest);
  RETURN NULL;
END $$;
)SQL"
    // It runs with its owner's rights, as a station role may only insert records:
    // then it must find no one else's tables first (pg_temp last, explicitly).
    R"SQL(
DO $$ BEGIN
  EXECUTE format('ALTER FUNCTION qx_records_added() SET search_path = %I, pg_temp', current_schema());
END $$;
REVOKE ALL ON FUNCTION qx_records_added() FROM PUBLIC;
CREATE TRIGGER qx_records_added AFTER INSERT ON qx_records REFERENCING NEW TABLE AS added
  FOR EACH STATEMENT EXECUTE FUNCTION qx_records_added();
INSERT INTO qx_boards (board, attempts)
  SELECT board, count(*) FROM qx_records WHERE board LIKE 's:%' GROUP BY board;
INSERT INTO qx_retries
  SELECT board, time, record_id, host, job, slot, product, passed
  FROM qx_records WHERE board IN (SELECT board FROM qx_boards WHERE attempts > 1);
INSERT INTO qx_cells (quarter, host, job, slot, product, attempts, passed, microseconds, slowest)
  SELECT )SQL" QX_QUARTER("time") R"SQL(, host, job, slot, product, count(*), count(*) FILTER (WHERE passed),
         sum(round(coalesce(seconds, 0) * 1000000))::bigint, max(coalesce(seconds, 0))
  FROM qx_records GROUP BY 1, 2, 3, 4, 5;
)SQL"
    // Whoever may read the records may read what the report reads beside them:
    // a reports role made for version 2 keeps its report.
    R"SQL(
DO $$
DECLARE reader record;
BEGIN
  FOR reader IN
    SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(r.rolname) END AS name
    FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a LEFT JOIN pg_roles r ON r.oid = a.grantee
    WHERE c.oid = 'qx_records'::regclass AND a.privilege_type = 'SELECT' AND a.grantee <> c.relowner
  LOOP
    EXECUTE 'GRANT SELECT ON qx_retries, qx_cells TO ' || reader.name;
  END LOOP;
END $$;
INSERT INTO qx_schema (version) VALUES (3);
)SQL";

}  // namespace qx
