-- id: memory-low
-- severity: info
-- title: Little physical memory is free
-- advice: The machine was short of memory when the report was made; it is slow for that reason
--   alone. Look at the largest processes by working set in the process table.
-- needs: system
-- threshold: min_free_percent = 5
SELECT at_file AS file, at_line AS line, memory_free_mb, memory_mb
FROM system
WHERE memory_mb > 0 AND memory_free_mb * 100.0 < memory_mb * :min_free_percent
