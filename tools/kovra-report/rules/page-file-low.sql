-- id: page-file-low
-- severity: warning
-- title: Little of the page file is free
-- advice: The machine is short of memory: programs fail to start or are closed by Windows. Find
--   the largest processes in the process table; let Windows manage the page file size and
--   free space on its drive.
-- needs: system
-- threshold: min_free_percent = 10
SELECT at_file AS file, at_line AS line, page_file_free_mb, page_file_mb
FROM system
WHERE page_file_mb > 0 AND page_file_free_mb * 100.0 < page_file_mb * :min_free_percent
