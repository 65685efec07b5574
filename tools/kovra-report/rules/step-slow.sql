-- id: step-slow
-- severity: info
-- title: A step of the collection took longer than 30 seconds
-- advice: A slow step points at the machine: a slow disk, a busy security product scanning
--   every file the tool opens, or a hanging service. The step's name says where to look.
-- needs: GetInfoRun.txt
-- threshold: max_ms = 30000
SELECT at_file AS file, at_line AS line, kind, name, ms
FROM run_log
WHERE kind IN ('stage', 'step') AND ms > :max_ms
