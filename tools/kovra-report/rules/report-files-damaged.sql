-- id: report-files-damaged
-- severity: critical
-- title: Files of the report are damaged
-- advice: The file could not be read to its end, so what follows the damage is not seen. The
--   report was cut in transfer or on disk: ask for the file again (not re-packed by a mail
--   program), or a new report.
-- needs: nothing
SELECT at_file AS file, at_line AS line, problem
FROM read_problems
