-- id: windows-unsupported
-- severity: warning
-- title: Windows is older than the products support
-- advice: The products support Windows 7 (6.1) and later. On an older Windows their faults are
--   expected and not fixed; tell the user so, and that an upgrade of Windows is the way on.
-- needs: system
-- threshold: min_major = 6
-- threshold: min_minor = 1
WITH v AS (
  SELECT at_file, at_line, os_name, os_version,
         CAST(os_version AS INTEGER) AS major,
         CAST(substr(os_version, instr(os_version, '.') + 1) AS INTEGER) AS minor
  FROM system WHERE os_version <> '')
SELECT at_file AS file, at_line AS line, os_name, os_version
FROM v
WHERE major < :min_major OR (major = :min_major AND minor < :min_minor)
