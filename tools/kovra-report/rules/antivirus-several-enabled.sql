-- id: antivirus-several-enabled
-- severity: warning
-- title: Two or more antivirus products are enabled at once
-- advice: Real-time scanners of different makers block each other's file access, which shows as
--   slowness, hangs and files that cannot be opened. Ask the user to keep one and uninstall
--   the other (disabling is often not enough).
-- needs: security
-- threshold: max_enabled = 1
SELECT at_file AS file, at_line AS line, name, product_state
FROM security
WHERE class = 'AntiVirusProduct' AND enabled = 1
  AND (SELECT count(*) FROM security WHERE class = 'AntiVirusProduct' AND enabled = 1)
      > :max_enabled
