// `connections W APP [NAME] [--reuse ID [--auth-name TEXT]]`: the connections an app references
// (outside services it is authorised to use); for one of them, the components that use it and
// the authorisations it may use, and with --reuse, one of those reused for it.

#include "examples/omcore-demo/DemoConnections.h"

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "omcore/app/Application.h"
#include "omcore/facade/OMAPIService.h"

namespace omcore::demo {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. A value outside the three ends at "?" after it. Both the printed line and the JSON take
// their word for the kind from here.
std::string kindText(AuthorizeConnectionType type) {
  switch (type) {
    case AuthorizeConnectionType::system: return "system";
    case AuthorizeConnectionType::user: return "user";
    case AuthorizeConnectionType::default_: return "default";
  }
  return "?";
}

// Only the NotAllowed alternative is tested for, and whatever else the variant holds counts as
// allowed. The "reason" key is present in both results, as null when allowed, so a reader of the
// JSON need not test for it.
JSON permitJSON(const PermitAuth& permit) {
  if (const auto* refused = std::get_if<PermitAuth::NotAllowed>(&permit.value)) {
    return JSON{{"allowed", false}, {"reason", refused->reason}};
  }
  return JSON{{"allowed", true}, {"reason", nullptr}};
}

// Keeps an absent text (null) apart from one that is present but empty (""). Both branches are
// wrapped in JSON because the conditional needs one common type.
JSON optionalText(const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(nullptr); }

/// "Northwind CRM (user): not connected; may be authorised here; service Northwind CRM
/// [northwind_crm]", every text the platform sent made printable.
std::string connectionText(const AuthorizeConnection& connection) {
  // For display name CRM, type user and a connection that is environment based, this gives "CRM
  // (user, per environment): ".
  std::string text = printableText(connection.displayName) + " (" + kindText(connection.type()) +
                     (connection.isEnvironmentBased() ? ", per environment" : "") + "): ";
  text += connection.connected() ? "connected" : "not connected";
  // The account name is tested by itself, not under connected(), and a missing one leaves out the
  // " as " part.
  if (connection.authAccountName) text += " as " + printableText(*connection.authAccountName);
  if (const auto* refused = std::get_if<PermitAuth::NotAllowed>(&connection.permitAuth.value)) {
    text += "; not to be authorised here: " + printableText(refused->reason);
  } else {
    text += "; may be authorised here";
  }
  text += "; service " + printableText(connection.serviceInfo.displayName) + " [" +
          printableText(connection.serviceInfo.linkName) + "]" + (connection.serviceInfo.isDeprecated ? ", deprecated" : "");
  return text;
}

// Takes the base type and adds what only AuthorizeConnectionComponent has when the object turns
// out to be one. Link name Account, display name Accounts, no type, id 7, data source crm_accounts
// and parent New_Job give "Account  Accounts (id 7, data source crm_accounts) in New_Job".
std::string componentText(const AuthorizeConnectionComponentProtcol& component) {
  std::string text = printableText(component.linkName()) + "  " + printableText(component.displayName());
  std::vector<std::string> details;
  if (component.type()) details.push_back(printableText(*component.type()));
  if (component.id()) details.push_back("id " + std::to_string(*component.id()));
  // The pointer form of dynamic_cast yields null for another implementation of the base type, so
  // each later use of `full` tests it first.
  const auto* full = dynamic_cast<const AuthorizeConnectionComponent*>(&component);
  if (full && full->dataSourceName) details.push_back("data source " + printableText(*full->dataSourceName));
  // The details are gathered first so that a component without any gets no empty pair of brackets.
  if (!details.empty()) {
    text += " (";
    for (std::size_t i = 0; i < details.size(); ++i) text += (i ? ", " : "") + details[i];
    text += ")";
  }
  // Only the direct parent is named here; connectionComponentJSON follows the whole chain of
  // parents.
  if (full && full->parentComponent) text += " in " + printableText(full->parentComponent->linkName());
  return text;
}

std::string appName(const DemoOptions& options) { return options.appWorkspace + "/" + options.appLinkName; }

// Wraps the callback call in `await` so that the caller gets one Result, whose error() has to be
// checked before value() is used. It runs once for every invocation of the subcommand and a second
// time after a reuse, to read the new state.
Result<std::vector<AuthorizeConnection>> fetchConnections(const DemoSession& session, const DemoOptions& options) {
  auto app = std::make_shared<const Application>(options.appWorkspace, options.appLinkName);
  return session.await<std::vector<AuthorizeConnection>>([&](ResultCompletion<std::vector<AuthorizeConnection>> done) {
    OMAPIService::authorizeConnectionList(app, std::move(done));
  });
}

// An app without connections is a success: the text says "none" and the JSON value is an empty
// array, not null.
int runConnectionList(const std::vector<AuthorizeConnection>& list, const DemoOptions& options, DemoOutput& output) {
  output.heading("Connections of " + appName(options));
  if (list.empty()) output.line("  none");
  JSON values = JSON::array();
  for (const auto& connection : list) {
    output.line("  " + printableText(connection.linkName()) + "  " + connectionText(connection));
    values.push_back(connectionJSON(connection));
  }
  output.value(values);
  return exitSuccess;
}

/// The authorisation of `matched` with that id, among those it can use and those it can reuse.
std::shared_ptr<const AuthorizationProtocol> matchedAuthorization(const MatchedAuthorizations& matched,
                                                                  const std::string& id) {
  // Authorisations are searched first, so an id found in both lists gives the Authorization. The
  // result owns a copy and stays valid without `matched`; null means that neither list has the id.
  for (const auto& authorization : matched.authorizations) {
    if (authorization.authID() == id) return std::make_shared<const Authorization>(authorization);
  }
  for (const auto& connection : matched.connections) {
    if (connection.authID() == id) return std::make_shared<const AuthConnection>(connection);
  }
  return nullptr;
}

// Both requests are finished before the heading is printed, so a failure in either is reported
// without half a description above it. options.connectionName must be set, as it is dereferenced
// untested; runConnections sees to that.
int runConnection(const DemoSession& session, const std::vector<AuthorizeConnection>& list,
                  const DemoOptions& options, DemoOutput& output) {
  std::shared_ptr<const AuthorizeConnection> connection;
  // The name is compared with the link name, not the display name. The loop runs to the end, so if
  // several items shared a link name the last would be used. The shared copy is what the service
  // calls below receive.
  for (const auto& item : list) {
    if (item.linkName() == *options.connectionName) connection = std::make_shared<const AuthorizeConnection>(item);
  }
  // An unknown name ends the run here, before any request about a single connection is sent.
  if (!connection) {
    return output.fail(exitUnexpectedAnswer, "connections: no connection " + *options.connectionName + " in " +
                                                 appName(options));
  }
  auto components = session.await<std::vector<AuthorizeConnectionComponent>>(
      [&](ResultCompletion<std::vector<AuthorizeConnectionComponent>> done) {
        OMAPIService::authorizeConnectionComponent(connection, std::move(done));
      });
  // The two requests carry different labels, so the message tells whether the components or the
  // authorisations could not be had.
  if (const auto& error = components.error()) return output.error("connections (components)", *error);
  auto matched = session.await<MatchedAuthorizations>([&](ResultCompletion<MatchedAuthorizations> done) {
    OMAPIService::authorizeConnectionMatchedAuthorization(connection, std::move(done));
  });
  if (const auto& error = matched.error()) return output.error("connections (authorisations)", *error);

  output.heading("Connection " + printableText(connection->linkName()) + " of " + appName(options));
  output.line("  " + connectionText(*connection));
  output.line("Components that use it:");
  if (components.value().empty()) output.line("  none");
  // Text and JSON are filled in the same pass, so both show the components in the order they came.
  JSON componentValues = JSON::array();
  for (const auto& component : components.value()) {
    output.line("  " + componentText(component));
    componentValues.push_back(connectionComponentJSON(component));
  }
  output.line("Authorisations it can use:");
  if (matched.value().authorizations.empty()) output.line("  none");
  for (const auto& authorization : matched.value().authorizations) {
    output.line("  " + printableText(authorization.authID()) + "  " + printableText(authorization.name()));
  }
  output.line("Connections whose authorisation it can reuse:");
  if (matched.value().connections.empty()) output.line("  none");
  for (const auto& other : matched.value().connections) {
    output.line("  " + printableText(other.authID()) + "  " + printableText(other.name()));
  }
  // Built here but handed to the output only at the end, because a reuse still adds "after" and
  // "reused" to it. An early return from the reuse branch therefore skips output.value.
  JSON value{{"connection", connectionJSON(*connection)},
             {"components", componentValues},
             {"matched", matchedAuthorizationsJSON(matched.value())}};

  // The id is looked up in the matches just fetched, so one that the platform did not offer for
  // this connection is refused here and no reuse request is made. The lookup also supplies the
  // authorisation object that the request takes, which the id alone would not.
  if (options.connectionReuseID) {
    const auto authorization = matchedAuthorization(matched.value(), *options.connectionReuseID);
    if (!authorization) {
      return output.fail(exitUnexpectedAnswer, "connections: no authorisation " + *options.connectionReuseID +
                                                   " matches connection " + *options.connectionName);
    }
    auto reused = session.await<ReuseAthorizationStatus>([&](ResultCompletion<ReuseAthorizationStatus> done) {
      OMAPIService::authorizeConnectionReuseAuthorization(connection, authorization, options.connectionAuthName,
                                                          std::move(done));
    });
    if (const auto& error = reused.error()) return output.error("connections (reuse)", *error);
    // Where the connection stands now, as the app's list tells.
    auto after = fetchConnections(session, options);
    // The reuse request has already come back without an error at this point. The separate label
    // keeps a failed second reading of the list from looking like a failed reuse.
    if (const auto& error = after.error()) return output.error("connections (after the reuse)", *error);
    output.line("Reused authorisation " + printableText(authorization->authID()) + " (" +
                printableText(authorization->name()) + ")");
    for (const auto& item : after.value()) {
      // If the new list no longer has the connection, there is no "now" line and no "after" key,
      // while "reused" is still set below.
      if (item.linkName() != connection->linkName()) continue;
      output.line("  now " + connectionText(item));
      value["after"] = connectionJSON(item);
    }
    value["reused"] = authorization->authID();
  }
  output.value(value);
  return exitSuccess;
}

// The list is needed in both modes: without a name it is the answer itself, and with one it is
// where the connection is looked up.
int runConnections(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto list = fetchConnections(session, options);
  if (const auto& error = list.error()) return output.error("connections", *error);
  if (!options.connectionName) return runConnectionList(list.value(), options, output);
  return runConnection(session, list.value(), options, output);
}

}  // namespace

// Texts go in as they came, without printableText, since JSON escapes control characters itself
// when written out. A connection without an application gets null for "application" instead of an
// object with empty names.
JSON connectionJSON(const AuthorizeConnection& connection) {
  const auto& app = connection.application();
  return JSON{{"application", app ? JSON{{"workSpaceName", app->workSpaceName()}, {"appLinkName", app->appLinkName()}}
                                  : JSON(nullptr)},
              {"type", kindText(connection.type())},
              {"linkName", connection.linkName()},
              {"displayName", connection.displayName},
              {"isEnvironmentBased", connection.isEnvironmentBased()},
              {"connectionID", connection.connectionID},
              {"authAccountName", optionalText(connection.authAccountName)},
              {"connected", connection.connected()},
              {"permitAuth", permitJSON(connection.permitAuth)},
              {"serviceInfo",
               {{"isDeprecated", connection.serviceInfo.isDeprecated},
                {"displayName", connection.serviceInfo.displayName},
                {"linkName", connection.serviceInfo.linkName},
                {"logoURL", connection.serviceInfo.logoURL}}},
              {"isQ6WorkSpace", connection.isQ6WorkSpace}};
}

// Calls itself for the parent, so a chain of parents becomes nested objects and ends at a
// component whose "parentComponent" is null.
JSON connectionComponentJSON(const AuthorizeConnectionComponentProtcol& component) {
  JSON value{{"displayName", component.displayName()},
             {"linkName", component.linkName()},
             {"type", optionalText(component.type())},
             {"id", component.id() ? JSON(*component.id()) : JSON(nullptr)},
             {"dataSourceName", nullptr},
             {"parentComponent", nullptr}};
  // The two keys were set to null above, so a component of another type still shows the same set
  // of keys; here they are only overwritten.
  if (const auto* full = dynamic_cast<const AuthorizeConnectionComponent*>(&component)) {
    value["dataSourceName"] = optionalText(full->dataSourceName);
    if (full->parentComponent) value["parentComponent"] = connectionComponentJSON(*full->parentComponent);
  }
  return value;
}

// The connection is cut down to its link name, because runConnection puts its full JSON next to
// this value. The key is null if no connection is set.
JSON matchedAuthorizationsJSON(const MatchedAuthorizations& matched) {
  JSON authorizations = JSON::array();
  for (const auto& item : matched.authorizations) authorizations.push_back({{"name", item.name()}, {"authID", item.authID()}});
  JSON connections = JSON::array();
  for (const auto& item : matched.connections) connections.push_back({{"name", item.name()}, {"authID", item.authID()}});
  return JSON{{"connection", matched.connection ? JSON(matched.connection->linkName()) : JSON(nullptr)},
              {"authorizations", authorizations},
              {"connections", connections}};
}

// Each handler sees one option's value and answers with a reason to refuse it, or nullopt once it
// is stored. Rules that span several arguments are left to the check in connectionsSubcommand,
// which has the positional arguments as well.
std::vector<DemoOption> connectionOptionTable() {
  std::vector<DemoOption> table;
  table.push_back({"--reuse", "ID", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value.empty()) return "--reuse needs an authorisation's id";
                     options.connectionReuseID = value;
                     return std::nullopt;
                   }});
  table.push_back({"--auth-name", "TEXT", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value.empty()) return "--auth-name needs a name";
                     options.connectionAuthName = value;
                     return std::nullopt;
                   }});
  return table;
}

// Joins the help text, the check of the positional arguments and the function that runs the
// subcommand. The check fills the names that runConnections later reads. The run function
// dereferences the session pointer untested, so it must be called with a session.
DemoSubcommand connectionsSubcommand() {
  return {"connections", "W APP [NAME]", {{"--reuse"}, {"--auth-name"}},
          "the connections app APP of workspace W references (outside services it is authorised to use), "
          "each with its kind, whether it is connected and under which account, whether it may be authorised "
          "here and its service; with NAME, that connection's components and the authorisations it can use or "
          "reuse; --reuse ID reuses one of them for it (under the account name TEXT of --auth-name) and shows "
          "where the connection stands afterwards. A connection or authorisation that is not there exits 4",
          [](const std::vector<std::string>& p, DemoOptions& d) -> std::optional<std::string> {
            // The count has to be settled first, since p[0] and p[1] are read below.
            if (p.size() < 2 || p.size() > 3) return "connections wants a workspace, an app and maybe a connection: connections W APP [NAME]";
            for (const auto& name : p) {
              if (name.empty()) return "connections wants names, not \"\"";
            }
            // Relies on the option handlers having stored their values before this check runs.
            // With `connections w a --reuse 55` there are two names, so it is refused; a third
            // name makes it valid.
            if (d.connectionReuseID && p.size() != 3) return "--reuse reuses an authorisation for one connection: name it";
            if (d.connectionAuthName && !d.connectionReuseID) return "--auth-name names a reused authorisation: add --reuse ID";
            d.appWorkspace = p[0];
            d.appLinkName = p[1];
            // With two names connectionName stays unset, and that is what makes runConnections
            // list all connections.
            if (p.size() == 3) d.connectionName = p[2];
            return std::nullopt;
          },
          true,
          [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runConnections(*s, d, o); }};
}

}  // namespace omcore::demo
