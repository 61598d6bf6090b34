/*
 * Holds the SQL scripts that create the first schema version and the database's identity; the
 * schema setup runs them inside its own transaction.
 */
#include "records/RecordsSchema.h"

namespace qx {

// Expects qx_schema to exist already, since its last statement records version 1 there. The plain
// CREATE statements fail on objects that exist, so it runs only when no version is recorded. Later
// versions are reached by migrating from this one.
const char* const kCreateSchemaV1 = R"SQL(
CREATE TABLE qx_records (
  record_id     uuid PRIMARY KEY,
  time          timestamptz NOT NULL,
  host          text NOT NULL,
  board_path    text,
  board_name    text,
  serial        text,
  vid           text,
  pid           text,
  chip_code     text,
  image_file    text,
  image_sha256  text,
  image_length  bigint,
  mem_size      integer,
  crc_type      text,
  area          text,
  chip_version  text,
  crc_expected  text,
  crc_read      text,
  passed        boolean NOT NULL,
  verified      boolean,
  reason        text,
  seconds       double precision,
  record        jsonb NOT NULL,
  stored_at     timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX qx_records_serial ON qx_records (serial);
CREATE INDEX qx_records_time ON qx_records (time);
CREATE INDEX qx_records_host_time ON qx_records (host, time);

CREATE VIEW qx_yield_by_host_hour AS
  SELECT host,
         date_trunc('hour', time) AS hour,
         count(*) AS boards,
         count(*) FILTER (WHERE passed) AS passed,
         count(*) FILTER (WHERE NOT passed) AS failed,
         round(100.0 * count(*) FILTER (WHERE passed) / count(*), 1) AS yield_percent
  FROM qx_records
  GROUP BY host, date_trunc('hour', time);

CREATE VIEW qx_failures_by_reason AS
  SELECT reason,
         count(*) AS failures,
         count(*) FILTER (WHERE time >= now() - interval '1 day') AS last_day,
         count(*) FILTER (WHERE time >= now() - interval '7 days') AS last_week,
         min(time) AS first_seen,
         max(time) AS last_seen
  FROM qx_records
  WHERE NOT passed
  GROUP BY reason;

INSERT INTO qx_schema (version) VALUES (1);
)SQL";

// Can run again without effect: the table is created only when missing and a UUID inserted only
// while the table is empty, so an identity once made stays. The check and the insert rely on the
// caller's lock to keep two stations from both inserting.
const char* const kCreateDatabaseId = R"SQL(
CREATE TABLE IF NOT EXISTS qx_database (id uuid NOT NULL);
INSERT INTO qx_database (id) SELECT gen_random_uuid() WHERE NOT EXISTS (SELECT 1 FROM qx_database);
)SQL";

}  // namespace qx
