-- id: tool-bug-report
-- severity: warning
-- title: A bug report of this tool or of the updater is in the report
-- advice: GetInfoBugReport.txt is this support-data tool's own bug report: it met a fault while
--   collecting (a step or stage may be incomplete). Symbolise it with kovra-report crash REPORT
--   and pass it to the tool's developers. bugreport.txt is the updater's: it crashed at least
--   once; read it (kovra-report show REPORT bugreport.txt) and pass it to development.
-- needs: nothing
SELECT f.name AS file, NULL AS line, f.size_bytes
FROM files f
WHERE lower(f.name) IN ('getinfobugreport.txt', 'bugreport.txt', 'bugreport_new.txt')
  AND f.size_bytes > 0
