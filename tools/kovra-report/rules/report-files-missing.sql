-- id: report-files-missing
-- severity: critical
-- title: Files a report always holds are missing
-- advice: The run ended early or packing failed (look at the failed stages); what the missing
--   files hold cannot be judged. Ask the user for a new report, run as administrator.
-- needs: nothing
WITH expected(name) AS (VALUES ('Kovra_Debug_Info.txt'), ('GetInfoLog.txt'), ('uninstall.txt'),
                               ('services.txt'))
SELECT e.name AS file, NULL AS line, 'missing' AS state
FROM expected e
WHERE NOT EXISTS (SELECT 1 FROM files f WHERE lower(f.name) = lower(e.name))
