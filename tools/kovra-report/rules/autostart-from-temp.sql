-- id: autostart-from-temp
-- severity: warning
-- title: A program starts with Windows from a temporary or downloads folder
-- advice: Installed software does not start from Temp or Downloads; such entries are left-overs
--   of installers or malware. Find what the file is (its name, a scan), then remove the entry
--   with the program that made it or by hand.
-- needs: autostart
SELECT at_file AS file, at_line AS line, section, name, command
FROM autostart
WHERE lower(file) LIKE '%\temp\%' OR lower(file) LIKE '%\tmp\%'
   OR lower(file) LIKE '%\downloads\%'
