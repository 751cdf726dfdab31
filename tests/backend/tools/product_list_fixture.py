#!/usr/bin/env python3
"""Writes fixtures/product_list.json: the products that the test back end's
paged product list ("/connector/api/product") serves. Deterministic; run it
again after changing it:  python3 tests/backend/tools/product_list_fixture.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fixtures", "product_list.json")
STAMP = "2025-11-03 09:15:00"

LOCATIONS = [
    {"id": 1, "location_id": "BL0001", "name": "Main Street", "landmark": "Market square", "city": "Uppsala",
     "zip_code": "75310", "selling_price_group_id": None, "featured": ["12", "14"]},
    {"id": 2, "location_id": "BL0002", "name": "Harbour", "landmark": None, "city": "Gävle",
     "zip_code": "80310", "selling_price_group_id": 1, "featured": None},
    {"id": 3, "location_id": "BL0003", "name": "Airport", "landmark": "Terminal 2", "city": "Märsta",
     "zip_code": "19530", "selling_price_group_id": None, "featured": None},
]
BRANDS = [None, {"id": 1, "name": "Nordfors"}, {"id": 2, "name": "Kaffekompaniet"}, {"id": 3, "name": "Ljusa Hem"}]
UNITS = [{"id": 1, "actual_name": "Pieces", "short_name": "Pc(s)", "allow_decimal": 0},
         {"id": 2, "actual_name": "Kilogram", "short_name": "kg", "allow_decimal": 1}]
CATEGORIES = [{"id": 1, "name": "Groceries", "short_code": "GR", "parent_id": 0},
              {"id": 2, "name": "Home", "short_code": "HM", "parent_id": 0},
              {"id": 3, "name": "Coffee", "short_code": "CF", "parent_id": 1}]
TAXES = [None, {"id": 1, "name": "VAT 25%", "amount": 25}, {"id": 2, "name": "VAT 12%", "amount": 12}]

NAMES = ["Filter coffee 500 g", "Espresso beans 1 kg", "Oat milk 1 l", "Rye crispbread", "Cloudberry jam",
         "Dish brush", "Linen tea towel", "Candle holder", "Wool socks", "Rain jacket", "Enamel mug",
         "Cinnamon buns 6-pack", "Lingonberry juice", "Smoked salmon 200 g", "Hand soap", "Scented candle",
         "Notebook A5", "Ballpoint pens 10-pack", "Reusable bag", "Thermos 0.5 l", "Birch cutting board",
         "Honey 350 g", "Sea salt flakes", "Herbal tea", "Dark chocolate 70%", "Knäckebröd deluxe",
         "Glass jar set", "Coffee filter papers"]


def money(v):
    return "%.4f" % v


def product_location(loc, product_id):
    return {
        "id": loc["id"], "business_id": 1, "location_id": loc["location_id"], "name": loc["name"],
        "landmark": loc["landmark"], "country": "Sweden", "state": "Uppland", "city": loc["city"],
        "zip_code": loc["zip_code"], "invoice_scheme_id": 1, "invoice_layout_id": 1,
        "selling_price_group_id": loc["selling_price_group_id"], "print_receipt_on_invoice": 1,
        "receipt_printer_type": "browser", "printer_id": None, "mobile": "+46 18 400 00 0%d" % loc["id"],
        "alternate_number": None, "email": "shop%d@example.com" % loc["id"], "website": None,
        "featured_products": loc["featured"], "is_active": 1,
        "default_payment_accounts": "{\"cash\":{\"is_enabled\":\"1\",\"account\":null}}",
        "custom_field1": None, "custom_field2": None, "custom_field3": None, "custom_field4": None,
        "deleted_at": None, "created_at": STAMP, "updated_at": STAMP,
        "pivot": {"product_id": product_id, "location_id": loc["id"]},
    }


def variation(pid, pvid, vid, name, price, locations, with_group, with_media, with_discount):
    purchase = round(price * 0.62, 2)
    v = {
        "id": vid, "name": name, "product_id": pid, "sub_sku": "%04d-%d" % (pid, vid),
        "product_variation_id": pvid, "woocommerce_variation_id": None, "variation_value_id": None,
        "default_purchase_price": money(purchase), "dpp_inc_tax": money(purchase * 1.25),
        "profit_percent": money(61.29), "default_sell_price": money(price / 1.25),
        "sell_price_inc_tax": money(price), "created_at": STAMP, "updated_at": STAMP, "deleted_at": None,
        "combo_variations": [],
        "variation_location_details": [
            {"id": vid * 10 + loc["id"], "product_id": pid, "product_variation_id": pvid, "variation_id": vid,
             "location_id": loc["id"], "qty_available": money((vid * 7 + loc["id"] * 3) % 40),
             "created_at": STAMP, "updated_at": STAMP}
            for loc in locations],
        "media": [],
        "discounts": [],
        "selling_price_group": [],
    }
    if with_group:
        v["selling_price_group"].append({"id": vid, "variation_id": vid, "price_group_id": 1,
                                         "price_inc_tax": money(price * 0.9), "created_at": STAMP,
                                         "updated_at": STAMP})
    if with_media:
        v["media"].append({"id": vid, "business_id": 1, "file_name": "1700000000_%d.jpg" % vid,
                           "description": None, "uploaded_by": 1, "model_type": "App\\Variation",
                           "woocommerce_media_id": None, "model_id": vid, "created_at": STAMP,
                           "updated_at": STAMP, "display_name": "%d.jpg" % vid,
                           "display_url": "/uploads/media/1700000000_%d.jpg" % vid})
    if with_discount:
        v["discounts"].append({"id": 1, "name": "Autumn offer", "business_id": 1, "brand_id": None,
                               "category_id": None, "location_id": locations[0]["id"], "priority": 1,
                               "discount_type": "percentage", "discount_amount": money(10),
                               "starts_at": "2025-10-01 00:00:00", "ends_at": "2025-12-31 23:59:00",
                               "is_active": 1, "spg": None, "applicable_in_cg": 0, "created_at": STAMP,
                               "updated_at": STAMP, "formated_starts_at": "10/01/2025 00:00",
                               "formated_ends_at": "12/31/2025 23:59"})
    return v


def product(i, name):
    pid = i + 1
    brand = BRANDS[i % len(BRANDS)]
    unit = UNITS[1 if "kg" in name or "g" == name.split()[-1] else 0]
    category = CATEGORIES[0] if i % 3 == 0 else CATEGORIES[1]
    sub = CATEGORIES[2] if "offee" in name or "spresso" in name else None
    tax = TAXES[i % len(TAXES)]
    # Products 1-12 are sold everywhere, then alternately at Main Street and the Harbour, the
    # last ones at the Airport too: Main Street has more than two pages of ten.
    if i < 12:
        locations = LOCATIONS
    elif i < 24:
        locations = [LOCATIONS[0]] if i % 2 == 0 else [LOCATIONS[1]]
    else:
        locations = [LOCATIONS[0], LOCATIONS[2]]
    variable = i % 5 == 1
    price = 19.5 + (i * 13) % 180 + (0.5 if i % 2 else 0)
    pvs = []
    if variable:
        pvid = pid * 10
        pvs.append({"id": pvid, "variation_template_id": "1", "name": "Size", "product_id": pid,
                    "is_dummy": 0, "created_at": STAMP, "updated_at": STAMP,
                    "variations": [variation(pid, pvid, pid * 100 + k, size, price + k * 10, locations,
                                             False, False, False)
                                   for k, size in enumerate(["Small", "Large"])]})
    elif i != 27:  # the last product has no variations at all
        pvid = pid * 10
        pvs.append({"id": pvid, "variation_template_id": None, "name": "DUMMY", "product_id": pid,
                    "is_dummy": 1, "created_at": STAMP, "updated_at": STAMP,
                    "variations": [variation(pid, pvid, pid * 100, "DUMMY", price, locations,
                                             i % 4 == 0, i == 2, i == 3)]})
    image = "%d_product.jpg" % pid if i % 3 else None
    d = {
        "id": pid, "name": name, "business_id": 1, "type": "variable" if variable else "single",
        "sub_unit_ids": None, "enable_stock": 0 if i % 7 == 6 else 1,
        "alert_quantity": money(5) if i % 2 == 0 else None, "sku": "%04d" % pid, "barcode_type": "C128",
        "expiry_period": None, "expiry_period_type": None, "enable_sr_no": 0,
        "weight": "0.5" if i % 4 == 0 else None,
        "product_custom_field1": None, "product_custom_field2": None, "product_custom_field3": None,
        "product_custom_field4": None, "image": image, "woocommerce_media_id": None,
        "product_description": "<p>%s from the test catalogue.</p>" % name if i % 2 else None,
        "created_by": 1, "warranty_id": None, "is_inactive": 0, "repair_model_id": None,
        "not_for_selling": 0, "ecom_shipping_class_id": None, "ecom_active_in_store": 1,
        "woocommerce_product_id": None, "woocommerce_disable_sync": 0,
        "image_url": ("http://127.0.0.1/uploads/img/" + image) if image else "http://127.0.0.1/img/default.png",
        "product_variations": pvs,
        "brand": None if brand is None else {"id": brand["id"], "business_id": 1, "name": brand["name"],
                                             "description": None, "created_by": 1, "deleted_at": None,
                                             "created_at": STAMP, "updated_at": STAMP},
        "unit": {"id": unit["id"], "business_id": 1, "actual_name": unit["actual_name"],
                 "short_name": unit["short_name"], "allow_decimal": unit["allow_decimal"],
                 "base_unit_id": None, "base_unit_multiplier": None, "created_by": 1, "deleted_at": None,
                 "created_at": STAMP, "updated_at": STAMP},
        "category": {"id": category["id"], "name": category["name"], "business_id": 1,
                     "short_code": category["short_code"], "parent_id": category["parent_id"], "created_by": 1,
                     "category_type": "product", "description": None, "slug": None, "woocommerce_cat_id": None,
                     "deleted_at": None, "created_at": STAMP, "updated_at": STAMP},
        "sub_category": None if sub is None else {
            "id": sub["id"], "name": sub["name"], "business_id": 1, "short_code": sub["short_code"],
            "parent_id": sub["parent_id"], "created_by": 1, "category_type": "product", "description": None,
            "slug": None, "woocommerce_cat_id": None, "deleted_at": None, "created_at": STAMP,
            "updated_at": STAMP},
        "product_tax": None if tax is None else {
            "id": tax["id"], "business_id": 1, "name": tax["name"], "amount": tax["amount"], "is_tax_group": 0,
            "created_by": 1, "woocommerce_tax_rate_id": None, "deleted_at": None, "created_at": STAMP,
            "updated_at": STAMP},
        "product_locations": [product_location(loc, pid) for loc in locations],
    }
    if i == 5:
        del d["brand"]  # a product without the key at all
    return d


def main():
    products = [product(i, n) for i, n in enumerate(NAMES)]
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump({"products": products}, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
