-- id: product-file-missing
-- severity: critical
-- title: A product is registered but its program file is missing
-- advice: The installer's entry is there, but the product's main program is not (removed by a
--   security product, or deleted by hand). Check the antivirus quarantine, then reinstall.
-- needs: products
SELECT at_file AS file, at_line AS line, name AS product, display_version, file_version, size_bytes
FROM products
WHERE file_version = 'Unknown' AND size_bytes = 0
