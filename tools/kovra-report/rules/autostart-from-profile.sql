-- id: autostart-from-profile
-- severity: info
-- title: A program starts with Windows from the user's profile folder
-- advice: Some programs install per user (chat, cloud storage), but unknown ones here are worth
--   a look: a program in AppData that starts with Windows and is not recognised is often
--   adware. Compare with what the user knowingly installed.
-- needs: autostart
SELECT at_file AS file, at_line AS line, section, name, command
FROM autostart
WHERE (lower(file) LIKE '%\users\%' OR lower(file) LIKE '%\documents and settings\%')
  AND NOT (lower(file) LIKE '%\temp\%' OR lower(file) LIKE '%\tmp\%'
           OR lower(file) LIKE '%\downloads\%')
