-- id: product-versions-differ
-- severity: warning
-- title: A product's registered version and its program file's version disagree
-- advice: An update did not finish, or files of another version were copied over the product.
--   Have the user run the product's update once more, or reinstall it; until then, old and new
--   files are mixed and faults may not be what they seem.
-- needs: products
SELECT at_file AS file, at_line AS line, name AS product, display_version, file_version
FROM products
WHERE versions_differ = 1 AND name <> 'Refresher'
