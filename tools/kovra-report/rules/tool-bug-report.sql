-- id: tool-bug-report
-- severity: warning
-- title: The updater's own bug report is in the report
-- advice: The updater crashed at least once and wrote a bug report with its stack traces. Read
--   it (kovra-report show REPORT bugreport.txt) and pass it to development with the report.
-- needs: nothing
SELECT f.name AS file, NULL AS line, f.size_bytes
FROM files f
WHERE lower(f.name) IN ('bugreport.txt', 'bugreport_new.txt') AND f.size_bytes > 0
