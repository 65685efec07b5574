-- id: firewall-unknown
-- severity: info
-- title: The firewall's state could not be read
-- advice: The firewall manager could not be created, so its states read as off. The firewall
--   service may be stopped or removed; on Wine this is expected. Ask the user what protects
--   the machine before taking the states as facts.
-- needs: firewall
SELECT at_file AS file, at_line AS line, manager_valid
FROM firewall
WHERE manager_valid = 0
