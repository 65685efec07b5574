-- id: system-drive-full
-- severity: critical
-- title: The system drive is nearly full
-- advice: Below these limits Windows cannot update, the page file cannot grow and programs fail
--   to save. Ask the user to free space (Disk Clean-up, emptying Downloads and the recycle
--   bin) before looking further.
-- needs: system
-- threshold: min_free_mb = 1024
-- threshold: min_free_percent = 5
SELECT at_file AS file, at_line AS line, system_drive, disk_free_gb, disk_total_gb
FROM system
WHERE disk_free_gb IS NOT NULL AND disk_total_gb > 0
  AND (disk_free_gb * 1024 < :min_free_mb
       OR disk_free_gb * 100.0 < disk_total_gb * :min_free_percent)
