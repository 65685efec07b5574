-- id: driver-without-version
-- severity: warning
-- title: A driver outside the Windows folders has no version information
-- advice: Drivers of known makers carry a version; one without it, outside the Windows folders,
--   is old, home-made or unwanted. Find its maker by its path; drivers like this are a usual
--   cause of blue screens and of the product's own driver failing to load.
-- needs: services
SELECT at_file AS file, at_line AS line, name, path, state_name
FROM services
WHERE kind = 'driver' AND driver_without_version = 1 AND outside_windows = 1
