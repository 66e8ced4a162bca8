#pragma once

// Report replies as the platform sends them, small but complete in shape: a list, a grouped list
// with per-group summaries, a calendar (plain and grouped), a map, a map reply asking for the
// user's location first, and a kanban board. Each names the component type it is fetched for.
// The report tests parse them into exact reports; the fake server can serve them as they are.

#include <string_view>

namespace omcore::testing {

/// For a component of type `report`, link name "All_Orders". No "layouts": the default layout,
/// with the query state of "meta" (a search on Status and a descending sort on Amount).
inline constexpr std::string_view kListReportReply = R"json({
  "code": 3000,
  "meta": {
    "linkname": "All_Orders",
    "displayname": "All Orders",
    "totalrecords": 3,
    "customrecordsummary": false,
    "groupcountdisplay": true,
    "enable_notification": true,
    "permissions": {"add": true, "edit": true, "bulkedit": false, "duplicate": false, "delete": false, "export": true},
    "view_type": 9,
    "timezone": "Europe/Berlin",
    "dateformat": "dd-MMM-yyyy",
    "columns": [
      {"labelname": "Order_No", "displayname": "Order No", "type": "TEXT"},
      {"labelname": "Customer", "displayname": "Customer", "type": "TEXT"},
      {"labelname": "Amount", "displayname": "Amount", "type": "NUMBER"},
      {"labelname": "Status", "displayname": "Status", "type": "TEXT"}
    ],
    "searchcrit": {"Status_op": 18, "Status": ["Open"]},
    "sorting": {"Amount": false}
  },
  "submeta": {"recordcount": 3, "isGrouped": false},
  "record_cursor": "cursor-2",
  "data": [
    {"ID": "3001", "Order_No": "SO-1", "Customer": "Ada", "Amount": "1250", "Status": "Open"},
    {"ID": 3002, "Order_No": "SO-2", "Customer": "Grace", "Amount": "80", "Status": "Open"},
    {"ID": "3003", "Order_No": "SO-3", "Customer": "Edsger", "Status": "Open"}
  ]
})json";

/// For a component of type `report`: grouped by Region then Status, with summaries per group; the
/// third item repeats the first group's title.
inline constexpr std::string_view kGroupedListReportReply = R"json({
  "code": 3000,
  "meta": {
    "linkname": "Orders_By_Region",
    "displayname": "Orders by Region",
    "totalrecords": 4,
    "customrecordsummary": false,
    "groupcountdisplay": true,
    "isAggregateSummaryEnabled": true,
    "permissions": {"add": true, "edit": true, "export": true},
    "view_type": 9,
    "columns": [
      {"labelname": "Order_No", "displayname": "Order No", "type": "TEXT"},
      {"labelname": "Region", "displayname": "Region", "type": "TEXT"},
      {"labelname": "Status", "displayname": "Status", "type": "TEXT"},
      {"labelname": "Amount", "displayname": "Amount", "type": "NUMBER"}
    ],
    "groupby": {"Region": true, "Status": "true"}
  },
  "submeta": {"recordcount": 4, "isGrouped": true},
  "data": [
    {
      "titleordered": [{"Region": "North"}, {"Status": "Open"}],
      "records": [
        {"ID": "11", "Order_No": "SO-11", "Region": "North", "Status": "Open", "Amount": "100"},
        {"ID": "12", "Order_No": "SO-12", "Region": "North", "Status": "Open", "Amount": "300"}
      ],
      "aggregate_data": [
        {"column_name": "Amount", "avg": 200, "min": "100", "max": "300", "sum": 400},
        {"avg": 1}
      ]
    },
    {
      "titleordered": [{"Region": "South"}, {"Status": ""}],
      "records": [
        {"ID": "21", "Order_No": "SO-21", "Region": "South", "Status": "", "Amount": "50"}
      ],
      "aggregate_data": [{"column_name": "Amount", "sum": "50"}]
    },
    {
      "titleordered": [{"Region": "North"}, {"Status": "Open"}],
      "records": [
        {"ID": "13", "Order_No": "SO-13", "Region": "North", "Status": "Open", "Amount": "20"}
      ],
      "aggregate_data": [{"column_name": "Amount", "sum": "20"}]
    }
  ]
})json";

/// For a component of type `calendar`: one event over three days (30 April 22:00 to 2 May 01:00,
/// Europe/Berlin), one without an end, one ending before it starts.
inline constexpr std::string_view kCalendarReportReply = R"json({
  "code": 3000,
  "meta": {
    "linkname": "Site_Visits",
    "displayname": "Site Visits",
    "totalrecords": 3,
    "customrecordsummary": false,
    "permissions": {"add": true, "edit": true},
    "view_type": 2,
    "columns": [
      {"labelname": "Title", "displayname": "Title", "type": "TEXT"},
      {"labelname": "Starts", "displayname": "Starts", "type": "DATE_TIME"},
      {"labelname": "Ends", "displayname": "Ends", "type": "DATE_TIME"}
    ],
    "conditionalFormatting": [
      {"ruleId": "7", "rulename": "Urgent", "linkname": "[]", "formattype": 2, "iscriteria": true,
       "formattingoptions": {"background-color": "#ff0000"}}
    ]
  },
  "submeta": {"recordcount": 3, "isGrouped": false},
  "calendar_configuration": {
    "title": "Title",
    "start_date": "Starts",
    "end_date": "Ends",
    "calWeekStartsOn": 1,
    "defaultViewType": "month",
    "default_date": "2026-05-01",
    "allowedViews": ["month", "week", "agenda"]
  },
  "data": [
    {"ID": "501", "Title": "<b>Audit</b>", "Starts": "30-Apr-2026 22:00", "Ends": "02-May-2026 01:00",
     "start-time": "2026/04/30 22:00:00", "end-time": "2026/05/02 01:00:00", "conditionalFormatings": [7]},
    {"ID": 502, "Title": "Call", "Starts": "01-May-2026 09:00",
     "start-time": "2026/05/01 09:00:00"},
    {"ID": "503", "Title": {"value": "Depot", "address": "Depot, 1 Harbour Road"}, "Starts": "01-May-2026 10:00",
     "start-time": "2026/05/01 10:00:00", "end-time": "2026/05/01 08:00:00"}
  ]
})json";

/// For a component of type `calendar`, grouped by Room: date-only columns, so an end moves to
/// 23:59 of its day.
inline constexpr std::string_view kGroupedCalendarReportReply = R"json({
  "code": 3000,
  "meta": {
    "linkname": "Room_Bookings",
    "displayname": "Room Bookings",
    "totalrecords": 3,
    "customrecordsummary": false,
    "permissions": {"add": true},
    "view_type": 2,
    "columns": [
      {"labelname": "Subject", "displayname": "Subject", "type": "TEXT"},
      {"labelname": "Room", "displayname": "Room", "type": "TEXT"},
      {"labelname": "Day", "displayname": "Day", "type": "DATE"},
      {"labelname": "Until", "displayname": "Until", "type": "DATE"}
    ]
  },
  "submeta": {"recordcount": 3, "isGrouped": true},
  "calendar_configuration": {
    "title": "Subject",
    "start_date": "Day",
    "end_date": "Until",
    "calWeekStartsOn": 0,
    "defaultViewType": "week",
    "allowedViews": ["week"]
  },
  "data": [
    {
      "title": {"Room": "Blue", "Floor": {"value": "1", "address": "First floor"}},
      "titleordered": [{"Room": "Blue"}],
      "records": [
        {"ID": "71", "Subject": "Planning", "Room": "Blue", "Day": "05-May-2026", "Until": "05-May-2026",
         "start-time": "2026/05/05", "end-time": "2026/05/05"},
        {"ID": "72", "Subject": "Review", "Room": "Blue", "Day": "06-May-2026", "Until": "07-May-2026",
         "start-time": "2026/05/06", "end-time": "2026/05/07"}
      ]
    },
    {
      "title": {"Room": "Red"},
      "titleordered": [{"Room": "Red"}],
      "records": [
        {"ID": "73", "Subject": "Retro", "Room": "Red", "Day": "05-May-2026",
         "start-time": "2026/05/05"}
      ]
    }
  ]
})json";

/// For a component of type `map`: two records at one position (one written as -0.0), one
/// elsewhere, one without a position.
inline constexpr std::string_view kMapReportReply = R"json({
  "code": 3000,
  "meta": {
    "linkname": "Store_Map",
    "displayname": "Store Map",
    "totalrecords": 4,
    "customrecordsummary": false,
    "permissions": {"edit": true},
    "view_type": 5,
    "columns": [
      {"labelname": "Store", "displayname": "Store", "type": "TEXT"}
    ],
    "configuration": {"latitude": 12.5, "longitude": 77.25, "radius": 10, "units": 1, "is_custom_location": false}
  },
  "submeta": {"recordcount": 4},
  "data": [
    {"ID": "81", "Store": "Harbour", "lat": "12.5", "lon": "77.25"},
    {"ID": "82", "Store": "Equator", "lat": "-0.0", "lon": "5.0"},
    {"ID": "83", "Store": "Market", "lat": 12.5, "lon": 77.25},
    {"ID": "84", "Store": "Online"},
    {"ID": "85", "Store": "Gulf", "lat": "0.0", "lon": "5"}
  ]
})json";

/// For a component of type `map`: no "code" 3000, the server asks for the user's location and
/// sends the map settings.
inline constexpr std::string_view kMapLocationRequestReply = R"json({
  "code": 3330,
  "message": "Location required",
  "data": {
    "configuration": {"latitude": 48.137, "longitude": 11.575, "radius": 25, "units": 2, "is_custom_location": true}
  }
})json";

/// For a component of type `kanban`: two categories sharing a key (the later one wins in the map),
/// a full page of 20 cards in "todo" and one card in "done".
inline constexpr std::string_view kKanbanReportReply = R"json({
  "code": 3000,
  "meta": {
    "linkname": "Task_Board",
    "displayname": "Task Board",
    "totalrecords": 26,
    "customrecordsummary": false,
    "permissions": {"add": true, "edit": true},
    "view_type": 4,
    "columns": [
      {"labelname": "Task", "displayname": "Task", "type": "TEXT"},
      {"labelname": "Stage", "displayname": "Stage", "type": "TEXT"}
    ],
    "kanbanGroupField": "Stage",
    "isKanbanGroupCountEnabled": true,
    "isKanbanDefaultSorting": "yes"
  },
  "kanbanCategories": [
    {"key": "todo", "title": "To do", "valType": 1},
    {"key": "done", "title": "Finished", "valType": 1},
    {"key": "done", "title": "Done", "valType": 2}
  ],
  "kanbanData": [
    {"key": "todo", "count": 25, "records": [
      {"data": [
        {"ID": "901", "Task": "T1", "Stage": "todo"}, {"ID": "902", "Task": "T2", "Stage": "todo"},
        {"ID": "903", "Task": "T3", "Stage": "todo"}, {"ID": "904", "Task": "T4", "Stage": "todo"},
        {"ID": "905", "Task": "T5", "Stage": "todo"}, {"ID": "906", "Task": "T6", "Stage": "todo"},
        {"ID": "907", "Task": "T7", "Stage": "todo"}, {"ID": "908", "Task": "T8", "Stage": "todo"},
        {"ID": "909", "Task": "T9", "Stage": "todo"}, {"ID": "910", "Task": "T10", "Stage": "todo"}
      ]},
      {"note": "no data here"},
      {"data": [
        {"ID": "911", "Task": "T11", "Stage": "todo"}, {"ID": "912", "Task": "T12", "Stage": "todo"},
        {"ID": "913", "Task": "T13", "Stage": "todo"}, {"ID": "914", "Task": "T14", "Stage": "todo"},
        {"ID": "915", "Task": "T15", "Stage": "todo"}, {"ID": "916", "Task": "T16", "Stage": "todo"},
        {"ID": "917", "Task": "T17", "Stage": "todo"}, {"ID": "918", "Task": "T18", "Stage": "todo"},
        {"ID": "919", "Task": "T19", "Stage": "todo"}, {"ID": "920", "Task": "T20", "Stage": "todo"}
      ]}
    ]},
    {"key": "done", "count": "1", "records": [{"data": [{"ID": "930", "Task": "T30", "Stage": "done"}]}]}
  ]
})json";

}  // namespace omcore::testing
