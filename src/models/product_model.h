#pragma once
#include "json.h"

// Turns one catalogue row into the cart product map that the POS cart holds
// and that a stored-cart line is made from.
class ProductModel {
public:
    // Keys in this order: variation_id, product_id, tax_rate_id, discount_type,
    // quantity, discount_amount, stock_available, display_name,
    // product_image_url, enable_stock, unit_price (the price given, or the
    // row's sell_price_inc_tax when the price is null).
    Json product(const Json &row, const Json &price = nullptr) const;

    // The stored display name as the cashier reads it (the products screen,
    // the POS grid and cart, the receipt): a piece the server left without a
    // name (kept as "null" in the stored name) is left out and the rest
    // joined by one blank ("Citrus Juice Flavour  null" -> "Citrus Juice
    // Flavour"); a product's single variation, whose two names are the same
    // ("Espresso Standard  Standard", "Tea DUMMY  DUMMY"), shows as the
    // product's name alone ("Espresso"); any other name shows as stored.
    static QString shownName(const QString &displayName);
};
