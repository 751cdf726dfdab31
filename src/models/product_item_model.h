/*
 * Each struct lists its members once in fields(), and JSON_RECORD builds fromJson and toJson on
 * json_record's Reader and Writer, which walk that list. Members not listed are ignored on reading
 * and never written. ProductItemModel::fromJson reads a whole page, and its data nests Data,
 * ProductVariations, Variations and their detail lists, so an error path shows the depth, as in
 * "data[2].product_variations[0].variations[1].sub_sku: expected a text, got an integer". Int
 * accepts JSON integers only, so 7.0 or "7" fails, and an unsigned value above the qint64 maximum
 * fails as out of range. Text accepts strings only.
 */
#pragma once
// The records of the server's paged product list: one page (ProductItemModel)
// of products (Data) with their variations, stock, prices, locations, brand,
// unit, categories and tax. Every field is empty when its member is absent or
// null; a member of the wrong JSON type fails the parse of the whole page.
// Amounts stay the texts the server sent.
//
// These are JSON records only, in their own namespace: the settings fetchers
// ::Category and ::Brand and the local catalogue store are other classes.
#include "models/json_record.h"

namespace product_list {

using Int = std::optional<qint64>;
using Text = std::optional<QString>;
// A nested object: a member that is present but not an object fails the parse, while absent or
// null leaves nullopt, which toJson then leaves out.
template <class R> using Record = std::optional<R>;
// The member must be an array whose every element parses as R, or is a string for List<QString>.
// One bad element fails the whole page, and an empty array gives an engaged empty list that toJson
// writes as [].
template <class R> using List = std::optional<QList<R>>;

// A null or absent link reads as nullopt and is still written back by toJson, as null, because
// Text members are always written.
struct Links {
    Text first, last, prev, next;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("first", s.first);
        v("last", s.last);
        v("prev", s.prev);
        v("next", s.next);
    }
    JSON_RECORD(Links)
};

// The page counters must be JSON integers; a page number sent as text fails the parse of the whole
// page, not only of meta.
struct Meta {
    Int currentPage, from;
    Text path;
    Int perPage, to, lastPage;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("current_page", s.currentPage);
        v("from", s.from);
        v("path", s.path);
        v("per_page", s.perPage);
        v("to", s.to);
        v("last_page", s.lastPage);
    }
    JSON_RECORD(Meta)
};

// qtyAvailable is Text, so a quantity sent as a JSON number rather than a string fails the parse.
struct VariationLocationDetails {
    Int id, productId, productVariationId, variationId, locationId;
    Text qtyAvailable, createdAt, updatedAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("product_id", s.productId);
        v("product_variation_id", s.productVariationId);
        v("variation_id", s.variationId);
        v("location_id", s.locationId);
        v("qty_available", s.qtyAvailable);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
    }
    JSON_RECORD(VariationLocationDetails)
};

// woocommerceMediaId is Text while uploadedBy and modelId are Int, so the same number sent as a
// string passes in the first and fails in the others.
struct Media {
    Int id, businessId;
    Text fileName, description;
    Int uploadedBy;
    Text modelType, woocommerceMediaId;
    Int modelId;
    Text createdAt, updatedAt, displayName, displayUrl;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("business_id", s.businessId);
        v("file_name", s.fileName);
        v("description", s.description);
        v("uploaded_by", s.uploadedBy);
        v("model_type", s.modelType);
        v("woocommerce_media_id", s.woocommerceMediaId);
        v("model_id", s.modelId);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
        v("display_name", s.displayName);
        v("display_url", s.displayUrl);
    }
    JSON_RECORD(Media)
};

// brandId and categoryId are Text but locationId is Int, and isActive and applicableInCg are Int,
// so a JSON true or false there fails the parse.
struct Discounts {
    Int id;
    Text name;
    Int businessId;
    Text brandId, categoryId;
    Int locationId, priority;
    Text discountType, discountAmount, startsAt, endsAt;
    Int isActive;
    Text spg;
    Int applicableInCg;
    Text createdAt, updatedAt, formatedStartsAt, formatedEndsAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("name", s.name);
        v("business_id", s.businessId);
        v("brand_id", s.brandId);
        v("category_id", s.categoryId);
        v("location_id", s.locationId);
        v("priority", s.priority);
        v("discount_type", s.discountType);
        v("discount_amount", s.discountAmount);
        v("starts_at", s.startsAt);
        v("ends_at", s.endsAt);
        v("is_active", s.isActive);
        v("spg", s.spg);
        v("applicable_in_cg", s.applicableInCg);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
        v("formated_starts_at", s.formatedStartsAt);
        v("formated_ends_at", s.formatedEndsAt);
    }
    JSON_RECORD(Discounts)
};

// priceIncTax keeps the server's text as sent; the three ids must be integers.
struct SellingPriceGroup {
    Int id, variationId, priceGroupId;
    Text priceIncTax, createdAt, updatedAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("variation_id", s.variationId);
        v("price_group_id", s.priceGroupId);
        v("price_inc_tax", s.priceIncTax);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
    }
    JSON_RECORD(SellingPriceGroup)
};

// One variation of a product.
struct Variations {
    Int id;
    Text name;
    Int productId;
    Text subSku;
    Int productVariationId;
    Text woocommerceVariationId, variationValueId, defaultPurchasePrice, dppIncTax, profitPercent,
        defaultSellPrice, sellPriceIncTax, createdAt, updatedAt, deletedAt;
    Json comboVariations;  // any value, kept as it came
    // Read element by element as VariationLocationDetails; the first bad element stops the read
    // and its index appears in the error path.
    List<VariationLocationDetails> variationLocationDetails;
    List<Media> media;
    List<Discounts> discounts;
    List<SellingPriceGroup> sellingPriceGroup;
    // The list members come last; absent or null they stay nullopt, and toJson omits them while it
    // still writes every Int and Text above as a value or null.
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("name", s.name);
        v("product_id", s.productId);
        v("sub_sku", s.subSku);
        v("product_variation_id", s.productVariationId);
        v("woocommerce_variation_id", s.woocommerceVariationId);
        v("variation_value_id", s.variationValueId);
        v("default_purchase_price", s.defaultPurchasePrice);
        v("dpp_inc_tax", s.dppIncTax);
        v("profit_percent", s.profitPercent);
        v("default_sell_price", s.defaultSellPrice);
        v("sell_price_inc_tax", s.sellPriceIncTax);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
        v("deleted_at", s.deletedAt);
        // The Json overload accepts any type; null or absent leaves a null Json, which toJson
        // writes back as null.
        v("combo_variations", s.comboVariations);
        v("variation_location_details", s.variationLocationDetails);
        v("media", s.media);
        v("discounts", s.discounts);
        v("selling_price_group", s.sellingPriceGroup);
    }
    JSON_RECORD(Variations)
};

// isDummy must be an integer; variations holds the Variations records of this template.
struct ProductVariations {
    Int id;
    Text variationTemplateId, name;
    Int productId, isDummy;
    Text createdAt, updatedAt;
    List<Variations> variations;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("variation_template_id", s.variationTemplateId);
        v("name", s.name);
        v("product_id", s.productId);
        v("is_dummy", s.isDummy);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
        v("variations", s.variations);
    }
    JSON_RECORD(ProductVariations)
};

// Only these two ids are read from the pivot object; any other member of it is ignored.
struct Pivot {
    Int productId, locationId;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("product_id", s.productId);
        v("location_id", s.locationId);
    }
    JSON_RECORD(Pivot)
};

// A business location at which the product is sold.
struct ProductLocations {
    Int id, businessId;
    // locationId is Text while id and businessId are Int, so each follows its own type rule.
    Text locationId, name, landmark, country, state, city, zipCode;
    Int invoiceSchemeId, invoiceLayoutId, sellingPriceGroupId, printReceiptOnInvoice;
    Text receiptPrinterType, printerId, mobile, alternateNumber, email, website;
    // Each element must be a string, so a featured product sent as a number fails with its index,
    // as in "product_locations[0].featured_products[1]: expected a text, got an integer".
    List<QString> featuredProducts;
    Int isActive;
    Text defaultPaymentAccounts, customField1, customField2, customField3, customField4, deletedAt, createdAt,
        updatedAt;
    // A list or text sent here fails, since a Record member must be an object or null.
    Record<Pivot> pivot;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("business_id", s.businessId);
        v("location_id", s.locationId);
        v("name", s.name);
        v("landmark", s.landmark);
        v("country", s.country);
        v("state", s.state);
        v("city", s.city);
        v("zip_code", s.zipCode);
        v("invoice_scheme_id", s.invoiceSchemeId);
        v("invoice_layout_id", s.invoiceLayoutId);
        v("selling_price_group_id", s.sellingPriceGroupId);
        v("print_receipt_on_invoice", s.printReceiptOnInvoice);
        v("receipt_printer_type", s.receiptPrinterType);
        v("printer_id", s.printerId);
        v("mobile", s.mobile);
        v("alternate_number", s.alternateNumber);
        v("email", s.email);
        v("website", s.website);
        v("featured_products", s.featuredProducts);
        v("is_active", s.isActive);
        v("default_payment_accounts", s.defaultPaymentAccounts);
        v("custom_field1", s.customField1);
        v("custom_field2", s.customField2);
        v("custom_field3", s.customField3);
        v("custom_field4", s.customField4);
        v("deleted_at", s.deletedAt);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
        v("pivot", s.pivot);
    }
    JSON_RECORD(ProductLocations)
};

struct Brand {
    Int id, businessId;
    Text name, description;
    Int createdBy;
    Text deletedAt, createdAt, updatedAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("business_id", s.businessId);
        v("name", s.name);
        v("description", s.description);
        v("created_by", s.createdBy);
        v("deleted_at", s.deletedAt);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
    }
    JSON_RECORD(Brand)
};

// allowDecimal is an integer flag, while baseUnitId and baseUnitMultiplier are read as texts.
struct Unit {
    Int id, businessId;
    Text actualName, shortName;
    Int allowDecimal;
    Text baseUnitId, baseUnitMultiplier;
    Int createdBy;
    Text deletedAt, createdAt, updatedAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("business_id", s.businessId);
        v("actual_name", s.actualName);
        v("short_name", s.shortName);
        v("allow_decimal", s.allowDecimal);
        v("base_unit_id", s.baseUnitId);
        v("base_unit_multiplier", s.baseUnitMultiplier);
        v("created_by", s.createdBy);
        v("deleted_at", s.deletedAt);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
    }
    JSON_RECORD(Unit)
};

// Used for both the category and the sub-category of a product.
struct Category {
    Int id;
    Text name;
    Int businessId;
    Text shortCode;
    // parentId must be a JSON integer; a top-level category sends it null or leaves it out, which
    // leaves nullopt.
    Int parentId, createdBy;
    Text categoryType, description, slug, woocommerceCatId, deletedAt, createdAt, updatedAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("name", s.name);
        v("business_id", s.businessId);
        v("short_code", s.shortCode);
        v("parent_id", s.parentId);
        v("created_by", s.createdBy);
        v("category_type", s.categoryType);
        v("description", s.description);
        v("slug", s.slug);
        v("woocommerce_cat_id", s.woocommerceCatId);
        v("deleted_at", s.deletedAt);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
    }
    JSON_RECORD(Category)
};

struct ProductTax {
    Int id, businessId;
    Text name;
    // amount is Int, unlike the text amounts elsewhere: a rate sent as 5.5 or "5" fails the parse
    // of the whole page.
    Int amount, isTaxGroup, createdBy;
    Text woocommerceTaxRateId, deletedAt, createdAt, updatedAt;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("business_id", s.businessId);
        v("name", s.name);
        v("amount", s.amount);
        v("is_tax_group", s.isTaxGroup);
        v("created_by", s.createdBy);
        v("woocommerce_tax_rate_id", s.woocommerceTaxRateId);
        v("deleted_at", s.deletedAt);
        v("created_at", s.createdAt);
        v("updated_at", s.updatedAt);
    }
    JSON_RECORD(ProductTax)
};

// One product.
struct Data {
    Int id;
    Text name;
    Int businessId;
    Text type, subUnitIds;
    Int enableStock;
    Text alertQuantity, sku, barcodeType, expiryPeriod, expiryPeriodType;
    Int enableSrNo;
    Text weight, productCustomField1, productCustomField2, productCustomField3, productCustomField4, image,
        woocommerceMediaId, productDescription;
    Int createdBy;
    Text warrantyId;
    Int isInactive;
    Text repairModelId;
    Int notForSelling;
    Text ecomShippingClassId;
    Int ecomActiveInStore, woocommerceProductId, woocommerceDisableSync;
    Text imageUrl;
    List<ProductVariations> productVariations;
    Record<Brand> brand;
    Record<Unit> unit;
    // category and sub_category both parse as Category, and either may be null or absent on its
    // own.
    Record<Category> category;
    Record<Category> subCategory;
    Record<ProductTax> productTax;
    List<ProductLocations> productLocations;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("id", s.id);
        v("name", s.name);
        v("business_id", s.businessId);
        v("type", s.type);
        v("sub_unit_ids", s.subUnitIds);
        v("enable_stock", s.enableStock);
        v("alert_quantity", s.alertQuantity);
        v("sku", s.sku);
        v("barcode_type", s.barcodeType);
        v("expiry_period", s.expiryPeriod);
        v("expiry_period_type", s.expiryPeriodType);
        v("enable_sr_no", s.enableSrNo);
        v("weight", s.weight);
        v("product_custom_field1", s.productCustomField1);
        v("product_custom_field2", s.productCustomField2);
        v("product_custom_field3", s.productCustomField3);
        v("product_custom_field4", s.productCustomField4);
        v("image", s.image);
        v("woocommerce_media_id", s.woocommerceMediaId);
        v("product_description", s.productDescription);
        v("created_by", s.createdBy);
        v("warranty_id", s.warrantyId);
        v("is_inactive", s.isInactive);
        v("repair_model_id", s.repairModelId);
        v("not_for_selling", s.notForSelling);
        v("ecom_shipping_class_id", s.ecomShippingClassId);
        v("ecom_active_in_store", s.ecomActiveInStore);
        v("woocommerce_product_id", s.woocommerceProductId);
        v("woocommerce_disable_sync", s.woocommerceDisableSync);
        v("image_url", s.imageUrl);
        v("product_variations", s.productVariations);
        v("brand", s.brand);
        v("unit", s.unit);
        v("category", s.category);
        v("sub_category", s.subCategory);
        v("product_tax", s.productTax);
        v("product_locations", s.productLocations);
    }
    // Data::fromJson parses one product alone, with error paths starting at its own members rather
    // than at data[i].
    JSON_RECORD(Data)
};

// One page of the product list.
struct ProductItemModel {
    // A page whose data is null or absent parses with data nullopt, not an empty list, and toJson
    // then leaves data out.
    List<Data> data;
    Record<Links> links;
    Record<Meta> meta;
    template <class Self, class V> static void fields(Self &s, V &&v) {
        v("data", s.data);
        v("links", s.links);
        v("meta", s.meta);
    }
    // On failure *error holds the member path and the expected and found kinds, as in
    // "meta.current_page: expected an integer, got a text"; on success it is cleared.
    JSON_RECORD(ProductItemModel)
};

}  // namespace product_list

using product_list::ProductItemModel;
