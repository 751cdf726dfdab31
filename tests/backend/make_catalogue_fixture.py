#!/usr/bin/env python3
"""Writes fixtures/variations.json: the catalogue the test back end serves.

Deterministic (fixed seed): running it again gives the same file. The first
products are written by hand so that tests can name exact rows (barcodes with
LIKE wildcards, a name with quotes, a variable product with a null variation
name, a product sold nowhere); the rest are generated over three branches
(ids 1, 2, 3), two selling-price groups (ids 1, 2), the brands of brands.json
and the categories of taxonomy.json.

    python3 tests/backend/make_catalogue_fixture.py
"""
import json
import os
import random

MAX_PER_PAGE = 100
PRODUCTS = 300
BRANCHES = [1, 2, 3]
BRANDS = [1, 2, 3, 4, 5]
# sub-category id -> (category id, nouns)
SUBCATEGORIES = {
    6: (1, ["Coffee Beans", "Ground Coffee", "Cold Brew", "Coffee Pods"]),
    7: (1, ["Green Tea", "Black Tea", "Herbal Tea", "Iced Tea"]),
    8: (1, ["Apple Juice", "Orange Juice", "Smoothie", "Lemonade"]),
    9: (2, ["Sourdough", "Rye Bread", "Baguette", "Bagels"]),
    10: (2, ["Croissant", "Muffin", "Danish", "Scone"]),
    11: (4, ["Potato Chips", "Tortilla Chips", "Pretzels"]),
    12: (4, ["Almonds", "Cashews", "Trail Mix"]),
    13: (5, ["Cheddar", "Gouda", "Brie", "Feta"]),
    None: (3, ["Dish Soap", "Sponges", "Paper Towels", "Trash Bags", "Candles"]),
}
ADJECTIVES = ["Classic", "Organic", "Premium", "Family", "Daily", "Golden", "Rustic",
              "Alpine", "Harvest", "Coastal", "Urban", "Sunny", "Heritage", "Fresh"]
VARIATION_SETS = [
    ("Size", ["Small", "Medium", "Large"]),
    ("Pack", ["6-pack", "12-pack"]),
    ("Weight", ["250g", "500g", "1kg", "2kg"]),
    ("Flavour", ["Plain", "Salted", "Spicy"]),
]

rng = random.Random(20261214)
records = []
next_variation = 1001


def money(value):
    return f"{value:.4f}"


def location_objects(product_id, branches):
    return [{"id": b, "business_id": 1, "location_id": f"BL{b:04d}",
             "pivot": {"product_id": product_id, "location_id": b}} for b in branches]


def stock_entries(product_id, variation_id, stock):
    return [{"id": variation_id * 10 + b, "product_id": product_id, "product_variation_id": product_id,
             "variation_id": variation_id, "location_id": b, "qty_available": qty}
            for b, qty in stock]


def image_url(product_id):
    """The product's picture on the test back end; product 1 names a picture
    the back end does not have (404) and product 3 has none."""
    if product_id == 1:
        return "{base}/img/default.png"
    if product_id == 3:
        return None
    return "{base}/img/products/%d.png" % product_id


def add_product(product_id, name, variations, *, ptype, enable_stock, brand, category, sub_category,
                tax, branches, description=None, variation_label="DUMMY"):
    """variations: list of dicts with name, sub_sku, price, groups, stock."""
    global next_variation
    sku = f"TV{product_id:05d}"
    for v in variations:
        vid = next_variation
        next_variation += 1
        inc = v["price"] * (1.1 if tax == 1 else 1.0)
        records.append({
            "product_id": product_id,
            "variation_id": vid,
            "product_name": name,
            "product_variation_name": variation_label,
            "variation_name": v["name"],
            "sku": sku,
            "sub_sku": v.get("sub_sku", sku),
            "type": ptype,
            "enable_stock": enable_stock,
            "brand_id": brand,
            "unit_id": 1,
            "category_id": category,
            "sub_category_id": sub_category,
            "tax_id": tax,
            "default_sell_price": money(v["price"]),
            "sell_price_inc_tax": money(inc),
            "product_image_url": image_url(product_id),
            "product_description": description,
            "selling_price_group": [{"price_group_id": g, "price_inc_tax": money(p)} for g, p in v.get("groups", [])],
            "product_locations": location_objects(product_id, branches),
            "variation_location_details": stock_entries(product_id, vid, v.get("stock", [])),
        })


# Hand-written products: tests refer to these by name and barcode.
add_product(1, "Arabica Coffee Beans", [{"name": "DUMMY", "sub_sku": "AB%1", "price": 18.5,
                                         "groups": [(1, 17.0), (2, 16.25)],
                                         "stock": [(1, "12.5000"), (2, "40.0000")]}],
            ptype="single", enable_stock=1, brand=1, category=1, sub_category=6, tax=None,
            branches=[1, 2, 3], description="Whole beans, medium roast")
add_product(2, "Barista Blend", [{"name": "DUMMY", "sub_sku": "ABX1", "price": 15.0,
                                  "stock": [(1, "5.0000"), (2, "7.0000")]}],
            ptype="single", enable_stock=1, brand=1, category=1, sub_category=6, tax=1, branches=[1, 2])
add_product(3, "Breakfast Tea", [{"name": "DUMMY", "sub_sku": "AB1", "price": 3.9, "groups": [(1, 3.5)]}],
            ptype="single", enable_stock=0, brand=2, category=1, sub_category=7, tax=None, branches=[1, 2, 3])
add_product(4, "Baker's \"Best\" Loaf", [{"name": "Small", "sub_sku": "BAKE-S", "price": 2.5,
                                          "stock": [(2, "10.0000")]},
                                         {"name": "Large", "sub_sku": "BAKE-L", "price": 4.0}],
            ptype="variable", enable_stock=1, brand=3, category=2, sub_category=9, tax=None,
            branches=[2, 3], variation_label="Size")
add_product(5, "Citrus Juice", [{"name": "Orange", "sub_sku": "CIT-O", "price": 2.0, "stock": [(1, "30.0000")]},
                                {"name": "Lemon", "sub_sku": "CIT-L", "price": 2.0, "stock": [(1, "0.0000")]},
                                {"name": None, "sub_sku": "CIT-X", "price": 2.2, "stock": [(1, "8.0000")]}],
            ptype="variable", enable_stock=1, brand=4, category=1, sub_category=8, tax=None,
            branches=[1, 2], variation_label="Flavour")
add_product(6, "Almond Crunch", [{"name": "DUMMY", "sub_sku": "A_C1", "price": 6.0, "stock": [(1, "9.0000")]}],
            ptype="single", enable_stock=1, brand=5, category=4, sub_category=12, tax=None, branches=[1])
add_product(7, "Apple Cider", [{"name": "DUMMY", "sub_sku": "ABC1", "price": 5.5, "stock": [(1, "9.0000")]}],
            ptype="single", enable_stock=1, brand=5, category=1, sub_category=8, tax=None, branches=[1])
add_product(8, "Warehouse Sample", [{"name": "DUMMY", "sub_sku": "WH-0", "price": 1.0, "stock": [(1, "99.0000")]}],
            ptype="single", enable_stock=1, brand=None, category=3, sub_category=None, tax=None, branches=[])

used_names = {r["product_name"] for r in records}
product_id = 9
while product_id <= PRODUCTS:
    sub = rng.choice(list(SUBCATEGORIES))
    category, nouns = SUBCATEGORIES[sub]
    name = f"{rng.choice(ADJECTIVES)} {rng.choice(nouns)}"
    if name in used_names:
        name = f"{name} {product_id}"
    used_names.add(name)
    # A product whose records straddle the first page boundary.
    straddle = len(records) in range(MAX_PER_PAGE - 3, MAX_PER_PAGE)
    variable = straddle or rng.random() < 0.3
    enable_stock = 1 if rng.random() < 0.8 else 0
    branches = sorted(rng.sample(BRANCHES, rng.choice([1, 1, 2, 2, 3])))
    tax = 1 if rng.random() < 0.4 else None
    base_price = round(rng.uniform(0.5, 60.0), 2)
    if variable:
        label, names = VARIATION_SETS[3 if straddle else rng.randrange(len(VARIATION_SETS) - 1)]
        if straddle:
            names = ["Plain", "Salted", "Spicy", "Sweet"]
    else:
        label, names = "DUMMY", ["DUMMY"]
    variations = []
    for i, vname in enumerate(names):
        price = round(base_price * (1 + 0.25 * i), 2)
        roll = rng.random()
        groups = [] if roll < 0.5 else [(1, price * 0.95)] if roll < 0.8 else [(1, price * 0.95), (2, price * 0.9)]
        stock = []
        if enable_stock == 1 or rng.random() < 0.1:
            for b in branches:
                if rng.random() < 0.85:
                    stock.append((b, money(rng.choice([0, rng.randint(1, 200)]))))
        entry = {"name": vname, "price": price, "groups": groups, "stock": stock}
        if variable:
            entry["sub_sku"] = f"TV{product_id:05d}-{i + 1}"
        variations.append(entry)
    add_product(product_id, name, variations, ptype="variable" if variable else "single",
                enable_stock=enable_stock, brand=rng.choice(BRANDS + [None]), category=category,
                sub_category=sub, tax=tax, branches=branches,
                description=None if rng.random() < 0.7 else f"{name}, sold by the piece",
                variation_label=label)
    product_id += 1

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "variations.json")
with open(out, "w", encoding="utf-8") as f:
    f.write('{"max_per_page": %d, "data": [\n' % MAX_PER_PAGE)
    f.write(",\n".join(json.dumps(r, ensure_ascii=False) for r in records))
    f.write("\n]}\n")
print(f"{len(records)} variations of {PRODUCTS} products written to {out}")
