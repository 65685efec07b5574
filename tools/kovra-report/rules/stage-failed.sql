-- id: stage-failed
-- severity: critical
-- title: A stage of the collection failed
-- advice: What the failed stage collects is missing or incomplete in this report, so rules on
--   it say "not checked". The reason is beside the stage; ask for a new report once the cause
--   is fixed (often a security product that blocked the tool, or a damaged registry value).
-- needs: GetInfoRun.txt
SELECT at_file AS file, at_line AS line, name AS stage, detail AS reason
FROM run_log
WHERE kind = 'stage' AND outcome = 'failed'
