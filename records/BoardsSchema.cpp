#include "records/BoardsSchema.h"

namespace qx {

// The boards of the rows `rows` (of qx_records' shape) merged into qx_boards.
// A record already stored never reaches here (the statement that skips it
// does not pass it on), so a journal sent twice changes nothing; counts, the
// earliest and the latest merge the same in any order of arrival. The rows go
// in by board, so that two statements storing the same boards lock them in one
// order. A record without a serial is a board of its own: never retried, not kept.
#define QX_MERGE_BOARDS(rows)                                                                              \
  "INSERT INTO qx_boards AS b (board, attempts, first_time, last_time)"                                    \
  "  SELECT board, count(*), min(time), max(time) FROM " rows " WHERE board LIKE 's:%'"                   \
  "  GROUP BY board ORDER BY board"                                                                        \
  "  ON CONFLICT (board) DO UPDATE SET attempts = b.attempts + EXCLUDED.attempts,"                         \
  "    first_time = least(b.first_time, EXCLUDED.first_time), last_time = greatest(b.last_time, EXCLUDED.last_time)"

const char* const kMigrateSchemaV3 =
    // A line's years of records are counted in one statement: no timeout may cut it
    // (every station would then try again, and time out again).
    "SET LOCAL statement_timeout = 0;"
    R"SQL(
CREATE TABLE qx_boards (
  board       text PRIMARY KEY,
  attempts    integer NOT NULL,
  first_time  timestamptz NOT NULL,
  last_time   timestamptz NOT NULL
);
CREATE FUNCTION qx_boards_add() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
  )SQL" QX_MERGE_BOARDS("added") R"SQL(;
  RETURN NULL;
END $$;
)SQL"
    // It runs with its owner's rights, as a station role may only insert records:
    // then it must find no one else's tables first (pg_temp last, explicitly).
    R"SQL(
DO $$ BEGIN
  EXECUTE format('ALTER FUNCTION qx_boards_add() SET search_path = %I, pg_temp', current_schema());
END $$;
REVOKE ALL ON FUNCTION qx_boards_add() FROM PUBLIC;
CREATE TRIGGER qx_boards_add AFTER INSERT ON qx_records REFERENCING NEW TABLE AS added
  FOR EACH STATEMENT EXECUTE FUNCTION qx_boards_add();
)SQL" QX_MERGE_BOARDS("qx_records") R"SQL(;
CREATE INDEX qx_boards_retried ON qx_boards (first_time, last_time, board) WHERE attempts > 1;
)SQL"
    // Whoever may read the records may read their boards: a reports role made
    // for version 2 keeps its report.
    R"SQL(
DO $$
DECLARE reader record;
BEGIN
  FOR reader IN
    SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(r.rolname) END AS name
    FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) a LEFT JOIN pg_roles r ON r.oid = a.grantee
    WHERE c.oid = 'qx_records'::regclass AND a.privilege_type = 'SELECT' AND a.grantee <> c.relowner
  LOOP
    EXECUTE 'GRANT SELECT ON qx_boards TO ' || reader.name;
  END LOOP;
END $$;
INSERT INTO qx_schema (version) VALUES (3);
)SQL";

#undef QX_MERGE_BOARDS

}  // namespace qx
