/*
 * Builds a function window's web page addresses from the configured ones: which pages can be
 * offered, a stock's basic-data address and the virtual-trade address. An address of five bytes or
 * fewer counts as unset. Values are percent-encoded. In China mode the basic address either
 * carries an MD5 check of the stock, day and login, or has its query scrambled with one of ten
 * protection keys.
 */
#include "funcwin/WebPages.h"

#include "foundation/FixedField.h"
#include "foundation/Md5Text.h"
#include "foundation/PercentEncode.h"

namespace funcwin::web {

PageVisibility pageVisibility(const WebAddresses& a)
{
    PageVisibility v;
    v.announcement = a.announcement.size() >= 6;
    v.basic = a.baseBasic.size() > 5 || a.newProBasic.size() > 5 || a.newBasic.size() > 5;
    v.virtualTrade = a.virtualTrade.size() > 5;
    return v;
}

char marketLetter(const STOCK_NAME& stock)
{
    // A stock without a key counts as 'Z'; otherwise the market kind decoded from the key's first
    // byte decides, with kind 1 giving 'S'.
    if (stock.key[0] == 0)
        return 'Z';
    return market::decodePrefix(uint8_t(stock.key[0])).kind == 1 ? 'S' : 'Z';
}

QByteArray encodeValue(const QByteArray& value)
{
    // The value is cut to a quarter of kPercentEncodeLimit before encoding; a failed encode yields
    // an empty value.
    return percentEncode(value.left(kPercentEncodeLimit / 4)).value_or(QByteArray());
}

namespace {

// The joint between an address and the query appended to it.
QByteArray joined(const QByteArray& address, const QByteArray& firstPart)
{
    // For example "a/p" with "code=K" gives "a/p?code=K", while "a/p?x=1" gives "a/p?x=1&code=K".
    return address + (address.contains('?') ? '&' : '?') + firstPart;
}

std::optional<QByteArray> scrambled(const QByteArray& query, int index, const ::web::AddressProtection& p)
{
    // The index selects one of the protection keys and is passed on to the encoder, so only 0..9
    // are accepted.
    if (index < 0 || index > 9)
        return std::nullopt;
    return percentEncode(query, p.key[size_t(index)], std::uint8_t(index));
}

}  // namespace

std::optional<QByteArray> basicAddress(const WebAddresses& a, const BasicInput& in,
                                       const ::web::AddressProtection& protection)
{
    if (in.stock.key[0] == 0)
        return std::nullopt;
    const QByteArray key = fixedField(in.stock.key);
    const QByteArray code = fixedField(in.stock.code);
    const QByteArray name = fixedField(in.stock.name);
    const char letter = marketLetter(in.stock);

    if (!in.chinaMode) {
        const QByteArray& base = a.baseBasic;
        if (base.size() <= 5)
            return std::nullopt;
        // The partner site takes the key right after its address.
        if (base.contains(::web::kPartnerHost))
            return base + encodeValue(key);
        return joined(base, "code=" + encodeValue(key));
    }

    // China mode: the first usable of NEWPROBASIC, NEWBASIC, BASEBASIC.
    enum class Pick { NewPro, New, Base } pick;
    QByteArray address;
    if (a.newProBasic.size() >= 5) {
        pick = Pick::NewPro;
        address = a.newProBasic;
    } else if (a.newBasic.size() > 4) {
        pick = Pick::New;
        address = a.newBasic;
    } else if (a.baseBasic.size() > 4) {
        pick = Pick::Base;
        address = a.baseBasic;
    } else {
        return std::nullopt;
    }
    const qsizetype question = address.indexOf('?');
    // Without a "?" there is nowhere to put the stock's fields, so the page opens without them.
    if (question < 0)
        return address;   // loaded unchanged

    if (pick != Pick::Base) {
        // The digest of "ID" letter code salt "T" dd "C" login.
        const QByteArray day = QByteArray::number(in.dayOfMonth).rightJustified(2, '0');
        const QByteArray check = "ID" + QByteArray(1, letter) + code + protection.salt + 'T' + day + 'C' + in.loginName;
        const QByteArray md5 = md5Text(check);
        if (md5.size() < 32)
            return std::nullopt;
        // The letter and code follow the address directly, so the configured address is expected
        // to end in its own field name.
        return address + letter + encodeValue(code) + "&NA=" + encodeValue(name) + "&ID=" + encodeValue(in.loginName) +
               "&T=" + day + "&M=" + md5;
    }

    // BASEBASIC: the tail after "?" and the stock's query, scrambled with key index i.
    const QByteArray base = address.left(question + 1);
    const QByteArray tail = address.mid(question + 1);
    // The key's first byte is dropped; the tail already set in the address leads the query.
    const QByteArray query = tail + letter + encodeValue(key.mid(1)) + "&NA=" + encodeValue(name) +
                             "&ID=" + encodeValue(in.loginName);
    const std::optional<QByteArray> enc = scrambled(query, in.scrambleIndex, protection);
    if (!enc)
        return std::nullopt;
    // For example "a?x=1" with index 3 gives "a?SID=3&" followed by the scrambled form of "x=1"
    // plus the stock fields.
    return base + "SID=" + QByteArray::number(in.scrambleIndex) + '&' + *enc;
}

std::optional<QByteArray> virtualAddress(const WebAddresses& a, const QByteArray& loginName, int scrambleIndex,
                                         const ::web::AddressProtection& protection)
{
    if (a.virtualTrade.size() <= 5)
        return std::nullopt;
    const std::optional<QByteArray> enc = scrambled("&R=NORMAL&ID=" + encodeValue(loginName), scrambleIndex, protection);
    if (!enc)
        return std::nullopt;
    // The scrambled text begins with its own "&", so it follows the SID field directly.
    return joined(a.virtualTrade, "SID=" + QByteArray::number(scrambleIndex)) + *enc;
}

}  // namespace funcwin::web
