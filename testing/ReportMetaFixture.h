/*
 * Provides one JSON text as a compile-time constant, with no functions, shared state or call order
 * around it. The view refers to a string literal, so it stays valid for the whole program run, and
 * as an inline variable it is one object across the translation units that include it. The text is
 * the bare object, with no "meta" key or reply "code" around it, so code that expects a full reply
 * has to wrap it first. Complete entries stand beside ones that lack a key or hold another JSON
 * type, so a single parse meets both, and changing, adding or reordering an entry affects each
 * test that relies on it.
 */
#pragma once

// A report reply's "meta" object as the platform sends it for a list report of orders: every key
// the metadata reader knows, one column of each kind with a display property, choices with
// character references, sub-fields, custom actions, conditional formats, saved and automatic
// filters. The report and fuzz tests share it.

#include <string_view>

namespace omcore::testing {

inline constexpr std::string_view kReportMetaFixture = R"json({
  "isintegrationform": false,
  "enable_notification": true,
  "baseform": {
    "linkname": "Order_Form",
    "displayname": "Order Form",
    "add_record_title": "New order",
    "edit_record_title": "Change order"
  },
  "linkname": "All_Orders",
  "displayname": "All Orders",
  "totalrecords": 1342,
  "customrecordsummary": true,
  "printTemplate": false,
  "groupcountdisplay": true,
  "permissions": {"add": true, "edit": true, "bulkedit": false, "duplicate": true, "delete": false, "export": true},
  "view_type": 9,
  "timezone": "Europe/Berlin",
  "dateformat": "dd-MMM-yyyy",
  "is24hourformat": true,
  "columns": [
    {"labelname": "Order_No", "displayname": "Order No", "type": "AUTO_NUMBER", "in_quick_view": true, "in_detail_view": true},
    {"labelname": "Customer", "displayname": "Customer", "type": "NAME", "in_quick_view": true, "in_detail_view": true,
     "subfields": [
       {"labelname": "first_name", "displayname": "First Name", "in_quick_view": true},
       {"displayname": "Prefix"},
       {"labelname": "last_name", "displayname": "Last Name", "in_detail_view": true}
     ]},
    {"labelname": "Email", "displayname": "Email", "type": "EMAIL_ADDRESS", "ishidden": true},
    {"labelname": "Quantity", "displayname": "Quantity", "type": "NUMBER", "numberformat": 2},
    {"labelname": "Weight", "displayname": "Weight", "type": "NUMBER"},
    {"labelname": "Price", "displayname": "Price", "type": "CURRENCY", "numberformat": 4, "currencysymbol": "\u20ac"},
    {"labelname": "Discount", "displayname": "Discount", "type": "CURRENCY"},
    {"labelname": "Share", "displayname": "Share", "type": "PERCENTAGE"},
    {"labelname": "Paid", "displayname": "Paid", "type": "CHECK_BOX", "true": "Paid", "false": "Open"},
    {"labelname": "Rush", "displayname": "Rush", "type": "CHECK_BOX", "true": "Yes"},
    {"labelname": "Order_Date", "displayname": "Order Date", "type": "DATE"},
    {"labelname": "Pickup", "displayname": "Pickup", "type": "TIME", "isshowsecondsenabled": true},
    {"labelname": "Delivered", "displayname": "Delivered", "type": "DATE_TIME"},
    {"labelname": "Total", "displayname": "Total", "type": "SCRIPT", "formuladisplaytype": "plaintext"},
    {"labelname": "Summary", "displayname": "Summary", "type": "SCRIPT", "formuladisplaytype": "html"},
    {"labelname": "Invoice", "displayname": "Invoice", "type": "FILE_UPLOAD", "isdownloadable": true},
    {"labelname": "Photo", "displayname": "Photo", "type": "IMAGE"},
    {"labelname": "Site", "displayname": "Site", "type": "URL"},
    {"labelname": "Items", "displayname": "Items", "type": "SUB_FORM", "isinlinesubform": true, "searchfieldtype": "NUMBER"},
    {"labelname": "Notes_Rich", "displayname": "Notes", "type": "RICH_TEXT_AREA"},
    {"labelname": "Status", "displayname": "Status", "type": "SINGLE_SELECT",
     "choices": [
       {"key": "open", "value": "Open &amp; new"},
       {"key": 2, "value": "In &quot;progress&quot;"},
       {"key": "closed"},
       {"value": "No key"},
       {"key": true, "value": "Boolean key"},
       {"key": "&lt;done&gt;", "value": "Done"},
       {"key": "raw", "value": "&amp;lt;b&amp;gt;"}
     ]},
    {"labelname": "Owner", "displayname": "Owner", "type": "SYSTEM_LOOKUP", "fieldselecttype": 13},
    {"labelname": "Watchers", "displayname": "Watchers", "type": "SYSTEM_LOOKUP", "fieldselecttype": 14},
    {"labelname": "Channel", "displayname": "Channel", "type": "INLINE_SINGLE_SELECT"},
    {"labelname": "Tags", "displayname": "Tags", "type": "MULTI_SELECT", "choicedelimiter": ";"},
    {"labelname": "Vendor", "displayname": "Vendor", "type": "EXTERNAL_FIELD"},
    {"labelname": "Phone", "displayname": "Phone", "type": "PHONE_NUMBER"},
    {"labelname": "Ship_To", "displayname": "Ship To", "type": "ADDRESS", "displayformat": "SHOW_AS_TEXT",
     "subfields": [
       {"labelname": "address_line_1", "displayname": "Street"},
       {"labelname": "latitude", "displayname": "Latitude", "coordinatetype": "LATITUDE"},
       {"labelname": "longitude", "displayname": "Longitude", "coordinatetype": "LONGITUDE"},
       {"labelname": "country", "displayname": "Country", "coordinatetype": "ALTITUDE"}
     ]},
    {"labelname": "Depot", "displayname": "Depot", "type": "ADDRESS", "displayformat": "SHOW_AS_DMS_COORDINATES",
     "linktomap": false},
    {"labelname": "Voice_Note", "displayname": "Voice Note", "type": "AUDIO"},
    {"labelname": "Clip", "displayname": "Clip", "type": "VIDEO"},
    {"labelname": "Sign", "displayname": "Signature", "type": "SIGNATURE", "toggleencryptedfield": true},
    {"labelname": "Stage", "displayname": "Stage", "type": "LINK_FIELD", "sub_type": "BLUEPRINT"},
    {"labelname": "Model", "displayname": "Model", "type": "LINK_FIELD", "sub_type": "AR_FIELD"},
    {"labelname": "Customer.Region", "displayname": "Region", "type": "TEXT", "parentapplinkname": "crm",
     "islinked": true, "linkedview": "All_Customers", "subviewcompid": "778"},
    {"labelname": "Notes", "displayname": "Notes", "type": "TEXT_AREA"},
    {"labelname": "Legacy", "displayname": "Legacy"},
    {"labelname": 42, "displayname": "Numbered", "type": "GAUGE"}
  ],
  "customactions": [
    {"functionid": "101", "displayname": "Approve", "iscriteria": true, "isreportheader": false, "iseachrecord": true,
     "ismenuaction": true, "workflowlinkname": "approve_order",
     "singlerecordconfirmmessage": {"message": {"content": "Approve this order?"},
                                    "buttons": [{"label": "Cancel", "type": 2}, {"label": "Approve", "type": 1}]},
     "bulkrecordconfirmmessage": {"message": {"content": "Approve these orders?"}}},
    {"functionid": "102", "displayname": "Broken", "iscriteria": false},
    {"functionid": 103, "displayname": "Archive", "iscriteria": "false", "isreportheader": "true",
     "iseachrecord": false, "ismenuaction": false, "workflowlinkname": "archive_order"}
  ],
  "conditionalFormatting": [
    {"ruleId": "r1", "rulename": "Overdue", "linkname": "[Order_Date, Total ,\nStatus]",
     "formattingoptions": {"background-color": "#FFEEEE", "color": "#aa0000", "font-weight": "bold"},
     "iscriteria": true, "formattype": 1},
    {"ruleId": "r2", "rulename": "Empty brackets", "linkname": "[]", "formattingoptions": {}, "formattype": 3},
    {"ruleId": "r3", "rulename": "Too short", "linkname": "[", "formattingoptions": {}},
    {"ruleId": "r4", "rulename": "No options", "linkname": "[Status]"},
    {"ruleId": "r5", "rulename": "Odd type", "linkname": "[Status]", "formattingoptions": {"map-icon": "truck"},
     "formattype": 0}
  ],
  "customfilters": [
    {"criteriaid": "9001", "criterianame": "My open orders"},
    {"criterianame": "Nameless"},
    {"criteriaid": 9002, "criterianame": "Large orders"}
  ],
  "autofilters": [
    {"labelname": "Status", "displayname": "Status", "issaturated": false, "options_digest": "a1b2",
     "islookupfield": false, "values": ["open", {"id": "2", "value": "In &quot;progress&quot;"}, "&amp;raw", 7]},
    {"labelname": "Owner", "displayname": "Owner", "islookupordate": true, "values": []}
  ],
  "messages": {"no_records": "No orders yet", "delete_confirm": "Delete the order?"},
  "isAggregateSummaryEnabled": true,
  "recordcomments": {"enabled": true, "isreadonly": false},
  "configuration": {"latitude": 52.52, "longitude": 13.405, "radius": 25, "units": 2, "is_custom_location": true},
  "pdf_config": {"margin": "10", "page_size": "A4", "orientation": "landscape"}
})json";

}  // namespace omcore::testing
