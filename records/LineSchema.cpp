#include "records/LineSchema.h"

namespace qx {

// A key's text when the record holds it as a string, as the report's journal reader takes it.
#define QX_RECORD_TEXT(key) "CASE WHEN jsonb_typeof(record->'" key "') = 'string' THEN record->>'" key "' ELSE '' END"

const char* const kMigrateSchemaV2 =
    "ALTER TABLE qx_records"
    "  ADD COLUMN job text GENERATED ALWAYS AS (" QX_RECORD_TEXT("job_name") ") STORED,"
    "  ADD COLUMN job_version text GENERATED ALWAYS AS (" QX_RECORD_TEXT("job_version") ") STORED,"
    "  ADD COLUMN slot text GENERATED ALWAYS AS (" QX_RECORD_TEXT("location") ") STORED,"
    "  ADD COLUMN product text GENERATED ALWAYS AS (" QX_RECORD_TEXT("pid") ") STORED,"
    "  ADD COLUMN action text GENERATED ALWAYS AS (" QX_RECORD_TEXT("action") ") STORED,"
    // Failures written before they were named are of kind "unknown"; a pass has none.
    "  ADD COLUMN kind text GENERATED ALWAYS AS (CASE WHEN passed THEN ''"
    "    WHEN (" QX_RECORD_TEXT("failure") ") <> '' THEN record->>'failure' ELSE 'unknown' END) STORED,"
    // A board is its serial; a record without one is a board of its own.
    "  ADD COLUMN board text GENERATED ALWAYS AS (CASE WHEN (" QX_RECORD_TEXT("serial") ") <> ''"
    "    THEN 's:' || (record->>'serial') ELSE 'r:' || record_id::text END) STORED;"
    // The report reads boards in order from this index alone.
    "CREATE INDEX qx_records_report ON qx_records (board, time, record_id)"
    "  INCLUDE (passed, host, job, slot, product, kind, seconds);"
    "CREATE INDEX qx_records_job_time ON qx_records (job, time);"
    "CREATE INDEX qx_records_slot_time ON qx_records (host, slot, time);"
    "CREATE INDEX qx_records_kind_time ON qx_records (kind, time) WHERE NOT passed;"
    R"SQL(
CREATE TABLE qx_stations (
  host            text NOT NULL,
  station         text NOT NULL,
  job_name        text NOT NULL DEFAULT '',
  job_sha256      text NOT NULL DEFAULT '',
  job_version     text NOT NULL DEFAULT '',
  state           text NOT NULL,
  burning         integer NOT NULL DEFAULT 0,
  passed          integer NOT NULL DEFAULT 0,
  failed          integer NOT NULL DEFAULT 0,
  last_failure    text NOT NULL DEFAULT '',
  last_action     text NOT NULL DEFAULT '',
  started_at      timestamptz NOT NULL,
  changed_at      timestamptz NOT NULL,
  heartbeat       timestamptz NOT NULL,
  PRIMARY KEY (host, station)
);
CREATE FUNCTION qx_stations_announce() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('qx_line', NEW.host || '/' || NEW.station);
  RETURN NULL;
END $$;
CREATE TRIGGER qx_stations_announce AFTER INSERT OR UPDATE ON qx_stations
  FOR EACH ROW EXECUTE FUNCTION qx_stations_announce();
INSERT INTO qx_schema (version) VALUES (2);
)SQL";

#undef QX_RECORD_TEXT

}  // namespace qx
