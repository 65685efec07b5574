-- id: collector-noted-failures
-- severity: info
-- title: The collectors noted items they could not read
-- advice: Single files or keys were held by another program or refused; the rest of the report
--   is whole. Look at the items if they matter to the case (a locked product log, for example).
-- needs: GetInfoRun.txt
SELECT at_file AS file, at_line AS line, name AS step, outcome, detail
FROM run_log
WHERE kind = 'note' AND outcome IN ('failed', 'skipped')
