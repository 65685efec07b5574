-- id: antivirus-none-enabled
-- severity: critical
-- title: No enabled antivirus product
-- advice: Windows knows of no antivirus that is switched on. Ask the user to turn on the one
--   installed (or Windows' own); a machine without one is likely the cause of what it shows.
--   On a server or under Wine the Security Center may simply be absent.
-- needs: security
SELECT at_file AS file, at_line AS line, name, 'disabled' AS state
FROM security
WHERE class = 'AntiVirusProduct' AND NOT EXISTS
  (SELECT 1 FROM security WHERE class = 'AntiVirusProduct' AND enabled = 1)
UNION ALL
SELECT 'Kovra_Debug_Info.txt', NULL, '', 'no antivirus product is registered'
WHERE NOT EXISTS (SELECT 1 FROM security WHERE class = 'AntiVirusProduct')
