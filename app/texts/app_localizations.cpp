/*
 * Builds the app's messages from constant per-language tables, in which a message is a form made
 * of literal and argument pieces. A localization object pairs a table with its locale name and
 * serves plain texts, texts with arguments and plurals by message id. The generic format call
 * checks its arguments against the message's description and then takes the same three routes.
 * Plurals first choose a form by the count, after which the same assembly fills in the pieces.
 */
#include "texts/app_localizations.h"

#include "texts/plural_rules.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace corvalin::texts {
namespace {

void appendArgument(std::string& out, const MessageArgument& argument) {
    if (const auto* number = std::get_if<std::int64_t>(&argument.value())) {
        // ASCII digits and a leading minus, whatever the language or the C locale.
        char digits[24];
        // The longest 64-bit value, the minimum with its sign, takes 20 characters, so the
        // conversion always fits the 24 bytes and its error code needs no check.
        const auto result = std::to_chars(std::begin(digits), std::end(digits), *number);
        out.append(digits, result.ptr);
    } else {
        out.append(std::get<std::string_view>(argument.value()));
    }
}

// A negative argument index marks a literal piece. An index beyond the given arguments adds
// nothing, so the surrounding text still comes out.
std::string assemble(const detail::TableData& table, const detail::Form& form,
                     std::span<const MessageArgument> args) {
    std::string out;
    for (const detail::Piece& piece : table.piecesOf(form)) {
        if (piece.argument < 0) {
            out.append(table.literalOf(piece));
        } else if (static_cast<std::size_t>(piece.argument) < args.size()) {
            appendArgument(out, args[static_cast<std::size_t>(piece.argument)]);
        }
    }
    return out;
}

// The category's numeric value indexes the extra forms, so the enum order and the table layout
// must agree. The category other is turned away before indexing, because its text is held in the
// entry itself. Null means that the caller has to fall back.
const detail::Form* extraFormOf(const detail::TableData& table, const detail::MessageEntry& entry,
                                PluralCategory category) {
    const detail::Form* forms = table.extraFormsOf(entry);
    if (forms == nullptr || category == PluralCategory::other) {
        return nullptr;
    }
    const detail::Form& form = forms[static_cast<std::size_t>(category)];
    return form.present() ? &form : nullptr;
}

// Chooses the form of a plural message: the forms for exactly 0, 1 and 2 first,
// then the CLDR category of the count with its fallbacks.
const detail::Form& choosePluralForm(const detail::TableData& table,
                                     const detail::MessageEntry& entry, std::string_view localeName,
                                     std::int64_t count) {
    const auto extraForm = [&](PluralCategory category) {
        return extraFormOf(table, entry, category);
    };
    const auto exact = [&](std::int64_t value, PluralCategory category) -> const detail::Form* {
        return count == value ? extraForm(category) : nullptr;
    };
    // The exact counts come before the language's own rule, so a zero form is used for 0 even in
    // English, where CLDR puts 0 in the category other.
    if (const auto* form = exact(0, PluralCategory::zero))
        return *form;
    if (const auto* form = exact(1, PluralCategory::one))
        return *form;
    if (const auto* form = exact(2, PluralCategory::two))
        return *form;

    switch (pluralCategoryOf(localeName, count)) {
    case PluralCategory::zero:
        if (const auto* form = extraForm(PluralCategory::zero))
            return *form;
        break;
    case PluralCategory::one:
        // A one form that names its number ("1 day remaining") fits the count 1
        // alone; other counts of the category take the form that shows the count.
        if (const auto* form = extraForm(PluralCategory::one)) {
            // In Russian, CLDR puts 21 in the category one, and a form with a fixed "1" would
            // state the wrong number. Such a form is passed over when the other form shows the
            // count; if neither shows it, the one form is kept.
            if (table.showsArgument(*form) || !table.showsArgument(entry.other))
                return *form;
        }
        break;
    case PluralCategory::two:
        if (const auto* form = extraForm(PluralCategory::two))
            return *form;
        // A missing two form is replaced by few before the search gives up and takes other.
        if (const auto* form = extraForm(PluralCategory::few))
            return *form;
        break;
    case PluralCategory::few:
        if (const auto* form = extraForm(PluralCategory::few))
            return *form;
        break;
    case PluralCategory::many:
        if (const auto* form = extraForm(PluralCategory::many))
            return *form;
        break;
    case PluralCategory::other:
        break;
    }
    // Each category without a usable form ends here, so the other form has to exist for every
    // plural message.
    return entry.other;
}

} // namespace

bool detail::TableData::showsArgument(const Form& form) const {
    const auto formPieces = piecesOf(form);
    return std::any_of(formPieces.begin(), formPieces.end(),
                       [](const Piece& piece) { return piece.argument >= 0; });
}

std::span<const MessageInfo> messageInfos() {
    return detail::kMessageInfos;
}

// The id is a direct index without a range check, so the descriptions must stand in the order of
// the enum. The language tables' entries are indexed the same way.
const MessageInfo& messageInfo(MessageId id) {
    return detail::kMessageInfos[static_cast<std::size_t>(id)];
}

std::span<const std::string_view> languageTableCodes() {
    return detail::kLanguageTableCodes;
}

// The code must match exactly, including case, and an unknown one gives null rather than an
// exception. The code also becomes the locale name by which plural rules are chosen.
std::unique_ptr<AppLocalizations> AppLocalizations::forTable(std::string_view tableCode) {
    for (const detail::TableData* table : detail::kLanguageTables) {
        if (table->code == tableCode) {
            return std::unique_ptr<AppLocalizations>(
                new AppLocalizations(std::string(tableCode), *table));
        }
    }
    return nullptr;
}

// Only a pointer to the table is kept, so the table must outlive this object.
AppLocalizations::AppLocalizations(std::string localeName, const detail::TableData& data)
    : localeName_(std::move(localeName)), data_(&data) {}

std::string_view AppLocalizations::plain(MessageId id) const {
    // A plain text is one fixed piece; nothing is built or allocated.
    const detail::Form& form = data_->entries[static_cast<std::size_t>(id)].other;
    // The form must hold at least one piece, since front() is undefined on an empty range.
    return data_->literalOf(data_->piecesOf(form).front());
}

// Neither the number nor the types of the arguments are checked here, unlike in format.
std::string AppLocalizations::build(MessageId id,
                                    std::initializer_list<MessageArgument> args) const {
    return assemble(*data_, data_->entries[static_cast<std::size_t>(id)].other,
                    std::span(args.begin(), args.size()));
}

// The count is used twice: it selects the form and is then the sole argument, at index 0, for the
// pieces that show it.
std::string AppLocalizations::plural(MessageId id, std::int64_t count) const {
    const detail::MessageEntry& entry = data_->entries[static_cast<std::size_t>(id)];
    const MessageArgument argument(count);
    return assemble(*data_, choosePluralForm(*data_, entry, localeName_, count),
                    std::span(&argument, 1));
}

std::string AppLocalizations::format(MessageId id, std::span<const MessageArgument> args) const {
    const MessageInfo& info = messageInfo(id);
    // The count is tested first so that the loop can index the parameters, and the plural case
    // args[0], without leaving the range.
    if (args.size() != info.parameterCount) {
        throw std::invalid_argument("message " + std::string(info.key) + " takes " +
                                    std::to_string(info.parameterCount) + " arguments");
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool isInteger = std::holds_alternative<std::int64_t>(args[i].value());
        // Two types are told apart, integer and text: a parameter not declared as an integer must
        // receive text.
        if (isInteger != (info.parameters[i].type == ParameterType::integer)) {
            throw std::invalid_argument("argument " + std::string(info.parameters[i].name) +
                                        " of " + std::string(info.key) + " has the wrong type");
        }
    }
    switch (info.kind) {
    case MessageKind::plain:
        return std::string(plain(id));
    case MessageKind::plural:
        // Only the first argument is passed on, and it must be an integer, or std::get throws
        // std::bad_variant_access.
        return plural(id, std::get<std::int64_t>(args[0].value()));
    case MessageKind::builder:
        break;
    }
    return assemble(*data_, data_->entries[static_cast<std::size_t>(id)].other, args);
}

} // namespace corvalin::texts
